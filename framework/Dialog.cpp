// Modal dialogs through the system's own modal loop (DialogBoxIndirectParam),
// which keeps dispatching the dialog's messages and timer ticks and passes them
// through the message-filter hook. The dialog window is subclassed as soon as
// the dialog manager first calls our dialog procedure.
#include "framework/Dialog.h"

#include <cstdint>
#include <cstring>

#include "framework/Unexpected.h"
#include "framework/WinApp.h"

namespace {

// The dialog whose window is being created; the dialog procedure attaches it to
// the first window it sees that has no object yet.
CDialog* dialogBeingCreated = nullptr;

// The position a dialog template asks for, from either template form.
POINT templatePosition(const void* resource) {
    const auto* bytes = static_cast<const unsigned char*>(resource);
    std::uint16_t version = 0;
    std::uint16_t signature = 0;
    std::memcpy(&version, bytes, 2);
    std::memcpy(&signature, bytes + 2, 2);
    // DLGTEMPLATEEX: version, signature, help id, extended style, style, count, x, y.
    // DLGTEMPLATE: style, extended style, count, x, y.
    const std::size_t offset = (version == 1 && signature == 0xFFFF) ? 18 : 10;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::memcpy(&x, bytes + offset, 2);
    std::memcpy(&y, bytes + offset + 2, 2);
    return {x, y};
}

}  // namespace

const MessageEntry CDialog::messageEntries[] = {
    OnCommand(IDOK, &CDialog::OnOK),
    OnCommand(IDCANCEL, &CDialog::OnCancel),
};
const MessageMap CDialog::messageMap{&CCmdTarget::messageMap, messageEntries};

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal() {
    const HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(m_nIDTemplate), RT_DIALOG);
    const HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(m_nIDTemplate), RT_DIALOG);
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    const void* resource = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (resource == nullptr) return -1;
    const POINT position = templatePosition(resource);
    m_centreOnOpen = position.x == 0 && position.y == 0;

    // The main dialog is the main window itself, so it has no owner.
    const HWND owner = AfxGetSafeOwner(m_pParentWnd);
    CDialog* const outer = dialogBeingCreated;
    dialogBeingCreated = this;
    const INT_PTR result = ::DialogBoxIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(resource), owner,
                                                     &CDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
    dialogBeingCreated = outer;
    return result;
}

INT_PTR CALLBACK CDialog::DialogProcedure(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    // Once attached, the subclassed window procedure has already handled the
    // message; the dialog manager's default processing is what remains. Other
    // dialogs of ours (an owner being disabled, say) pass through here too.
    if (FromAttachedHandle(hWnd) != nullptr) return FALSE;
    CDialog* self = message == WM_INITDIALOG ? reinterpret_cast<CDialog*>(lParam) : dialogBeingCreated;
    if (self == nullptr || self->m_hWnd != nullptr) return FALSE;
    self->SubclassAttach(hWnd);
    dialogBeingCreated = nullptr;
    // Without an earlier message, WM_INITDIALOG itself is the first call and
    // has already passed the window procedure, so it is handled here.
    if (message != WM_INITDIALOG) return FALSE;
    try {
        return self->HandleInitDialog();
    } catch (...) {
        framework::reportUnexpectedError();
        return TRUE;
    }
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_INITDIALOG) {
        result = HandleInitDialog();
        return true;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BOOL CDialog::HandleInitDialog() {
    RECT before{};
    GetWindowRect(&before);
    const BOOL focusDefault = OnInitDialog();
    RECT after{};
    GetWindowRect(&after);
    // Centre unless the program placed the window itself while initialising.
    if (m_centreOnOpen && before.left == after.left && before.top == after.top) CenterWindow();
    return focusDefault;
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
