// Dialogs made in the test's own process from a template built in memory: the dialog manager
// itself then says what a template becomes (pixels of dialog units, styles as created), which
// is what a program's dialog of the same template must show.
#include "Driver.h"

namespace driver {

namespace {

// Words of an extended dialog template (DLGTEMPLATEEX and DLGITEMTEMPLATEEX), each item
// starting on a 4-byte boundary as the dialog manager requires.
class TemplateWords {
public:
    void word(WORD value) { words_.push_back(value); }
    void dword(DWORD value) {
        word(LOWORD(value));
        word(HIWORD(value));
    }
    void text(const std::wstring& value) {
        for (wchar_t c : value) word(static_cast<WORD>(c));
        word(0);
    }
    void alignToDword() {
        if (words_.size() % 2) word(0);
    }
    const WORD* data() const { return words_.data(); }

private:
    std::vector<WORD> words_;
};

void build(const DialogTemplate& dialog, TemplateWords& out) {
    out.word(1);       // dlgVer
    out.word(0xFFFF);  // signature: an extended template
    out.dword(0);      // helpID
    out.dword(dialog.exStyle);
    out.dword((dialog.style & ~WS_VISIBLE) | DS_SETFONT);  // hidden: it is measured, not shown
    out.word(static_cast<WORD>(dialog.items.size()));
    for (short value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) out.word(static_cast<WORD>(value));
    out.word(0);  // no menu
    out.word(0);  // the dialog class
    out.text(dialog.caption);
    out.word(static_cast<WORD>(dialog.pointSize));
    out.word(static_cast<WORD>(dialog.weight));
    out.word(static_cast<WORD>((dialog.italic ? 1 : 0) | (dialog.charset << 8)));
    out.text(dialog.face);
    for (const TemplateItem& item : dialog.items) {
        out.alignToDword();
        out.dword(0);  // helpID
        out.dword(item.exStyle);
        out.dword(item.style);
        for (short value : {item.x, item.y, item.cx, item.cy}) out.word(static_cast<WORD>(value));
        out.dword(static_cast<DWORD>(item.id));
        out.text(item.className);
        out.text(item.text);
        out.word(0);  // no creation data
    }
}

INT_PTR CALLBACK ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

LocalDialog::LocalDialog(const DialogTemplate& dialog, Where where) {
    TemplateWords words;
    build(dialog, words);
    handle_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                         nullptr, ignoreMessages, 0);
    if (!handle_)
        throw Failure("A dialog of this process cannot be made from the template (error " +
                          std::to_string(GetLastError()) + ").",
                      where);
}

LocalDialog::LocalDialog(std::wstring_view face, int pointSize, int weight, bool italic, int charset, Where where)
    : LocalDialog(DialogTemplate{.style = WS_POPUP, .face = std::wstring(face), .pointSize = pointSize,
                                 .weight = weight, .italic = italic, .charset = charset},
                  where) {}

LocalDialog::~LocalDialog() { DestroyWindow(handle_); }

Window LocalDialog::window() const { return Window(handle_, GetCurrentProcessId()); }

RECT LocalDialog::control(int x, int y, int cx, int cy) const {
    RECT mapped{x, y, cx, cy};  // left and top: the position; right and bottom: the size
    MapDialogRect(handle_, &mapped);
    return RECT{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
}

SIZE LocalDialog::size(int cx, int cy) const {
    RECT mapped{0, 0, cx, cy};
    MapDialogRect(handle_, &mapped);
    return SIZE{mapped.right, mapped.bottom};
}

}  // namespace driver
