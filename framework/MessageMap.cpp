// Reading the message tables at dispatch.
#include "framework/MessageMap.h"

const MessageMap CCmdTarget::messageMap{nullptr, {}};

namespace {

// Only WM_COMMAND looks into wParam. A click on button 5 arrives as wParam 5: the low word 5 is
// the id and the high word 0 is BN_CLICKED, so OnCommand and OnClicked entries for 5 both match.
bool matches(const MessageEntry& entry, UINT message, WPARAM wParam) {
    if (entry.message != message) return false;
    if (message != WM_COMMAND) return true;
    return LOWORD(wParam) == entry.controlId && HIWORD(wParam) == entry.notifyCode;
}

// Joins lambdas into one callable, so std::visit picks the one whose parameter is the stored
// handler type.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// The first match ends the search, so a derived class's entry hides its base's; without a match,
// result stays untouched.
bool CCmdTarget::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageEntry& entry : map->entries) {
            if (!matches(entry, message, wParam)) continue;
            result = std::visit(
                Overloaded{
                    [&](VoidHandler h) -> LRESULT { (this->*h)(); return 0; },
                    [&](CommandLparamHandler h) -> LRESULT {
                        (this->*h)(static_cast<UINT>(wParam), lParam);
                        return 0;
                    },
                    [&](IdHandler h) -> LRESULT { (this->*h)(static_cast<UINT_PTR>(wParam)); return 0; },
                    [&](CursorHandler h) -> LRESULT { return reinterpret_cast<LRESULT>((this->*h)()); },
                },
                entry.handler);
            return true;
        }
    }
    return false;
}
