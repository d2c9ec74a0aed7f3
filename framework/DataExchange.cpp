// The integer exchange, with the parsing that native tests check.
#include "framework/DataExchange.h"

#include <string>

#include "framework/MessageBox.h"
#include "framework/Wnd.h"
#include "settings/IntegerText.h"

void CDataExchange::Fail(HWND control) {
    m_failed = true;
    if (control == nullptr) return;
    // WM_NEXTDLGCTL moves the focus the way the dialog manager does, so the
    // default button follows it.
    m_pDlgWnd->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    ::SendMessageA(control, EM_SETSEL, 0, -1);
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    if (pDX->Failed()) return;
    const HWND control = ::GetDlgItem(pDX->m_pDlgWnd->GetSafeHwnd(), id);
    if (control == nullptr) {
        // A field without its control is a fault of the program, not of the
        // user's input; the exchange cannot be trusted, so it fails.
        pDX->Fail(nullptr);
        return;
    }
    if (!pDX->m_bSaveAndValidate) {
        ::SetWindowTextA(control, std::to_string(value).c_str());
        return;
    }
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    const settings::IntegerText parsed = settings::parseInteger(text);
    if (!parsed.ok) {
        AfxMessageBox(parsed.message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail(control);
        return;
    }
    value = parsed.value;
}
