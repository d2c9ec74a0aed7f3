// Menu wrappers, one per handle.
#include "framework/Menu.h"

#include <memory>
#include <unordered_map>

CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (hMenu == nullptr) return nullptr;
    static std::unordered_map<HMENU, std::unique_ptr<CMenu>> wrappers;
    // operator[] adds an empty pointer for a handle not seen before, so this one lookup serves
    // both cases; later calls with that handle get the same CMenu.
    std::unique_ptr<CMenu>& wrapper = wrappers[hMenu];
    if (!wrapper) {
        wrapper = std::make_unique<CMenu>();
        wrapper->m_hMenu = hMenu;
    }
    return wrapper.get();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR item) { return ::AppendMenuA(m_hMenu, flags, id, item); }
