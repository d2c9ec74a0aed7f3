// Window objects: the handle maps, the subclassed window procedure that reads
// the message maps, and the thin wrappers over the window functions.
#include "framework/Wnd.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "framework/DataExchange.h"
#include "framework/Menu.h"
#include "framework/Unexpected.h"
#include "framework/WinApp.h"

namespace {

// Windows whose messages an object of the program handles.
std::unordered_map<HWND, CWnd*>& attachedWindows() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// Wrappers for other windows (a dialog's controls): they hold nothing but the
// handle, so one per handle kept for the life of the program is enough.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& wrappedWindows() {
    static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
    return map;
}

}  // namespace

CWnd::~CWnd() {
    if (m_superProc != nullptr) Detach();
}

CWnd* CWnd::FromAttachedHandle(HWND hWnd) {
    const auto it = attachedWindows().find(hWnd);
    return it != attachedWindows().end() ? it->second : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (hWnd == nullptr) return nullptr;
    if (CWnd* attached = FromAttachedHandle(hWnd)) return attached;
    std::unique_ptr<CWnd>& wrapper = wrappedWindows()[hWnd];
    if (!wrapper) {
        wrapper = std::make_unique<CWnd>();
        wrapper->m_hWnd = hWnd;
    }
    return wrapper.get();
}

void CWnd::SubclassAttach(HWND hWnd) {
    m_hWnd = hWnd;
    attachedWindows()[hWnd] = this;
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcedure)));
}

void CWnd::Detach() {
    if (m_hWnd != nullptr) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
        attachedWindows().erase(m_hWnd);
    }
    m_hWnd = nullptr;
    m_superProc = nullptr;
}

LRESULT CALLBACK CWnd::WindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromAttachedHandle(hWnd);
    if (wnd == nullptr) return ::DefWindowProcA(hWnd, message, wParam, lParam);

    // Handlers may run nested messages (a message box, Default()); each level
    // keeps its own current message for Default().
    const CurrentMessage outer = wnd->m_current;
    wnd->m_current = {message, wParam, lParam};
    LRESULT result = 0;
    try {
        if (!wnd->OnWndMsg(message, wParam, lParam, result)) result = wnd->Default();
    } catch (...) {
        // No exception may cross into the system's code that called us.
        framework::reportUnexpectedError();
        result = 0;
    }
    wnd->m_current = outer;
    if (message == WM_NCDESTROY) wnd->Detach();
    return result;
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (DispatchMessageMap(message, wParam, lParam, result)) return true;
    // Commands nobody in the window handles go to the application, as the
    // help command does.
    if (message == WM_COMMAND && HIWORD(wParam) == 0 && lParam == 0) {
        if (CWinApp* app = AfxGetApp()) return app->DispatchMessageMap(message, wParam, lParam, result);
    }
    return false;
}

LRESULT CWnd::Default() {
    if (m_superProc == nullptr) return 0;
    return ::CallWindowProcA(m_superProc, m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

BOOL CWnd::EnableWindow(BOOL enable) {
    // A disabled window loses the focus to nobody, and then Tab, Enter and
    // Escape reach no window. So a dialog's control that has the focus first
    // hands it on to the next enabled control in tab order, as Tab would.
    if (!enable && ::GetFocus() == m_hWnd) {
        const HWND dialog = ::GetParent(m_hWnd);
        char className[16] = {};
        if (dialog != nullptr && ::GetClassNameA(dialog, className, sizeof className) > 0 &&
            std::strcmp(className, "#32770") == 0) {
            ::SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
            // No other control could take it: the dialog keeps it, so that Escape still works.
            if (::GetFocus() == m_hWnd) ::SetFocus(dialog);
        }
    }
    return ::EnableWindow(m_hWnd, enable);
}

void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
    ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC callback) {
    return ::SetTimer(m_hWnd, id, elapse, callback);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

void CWnd::CenterWindow() {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT around = work;
    const HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);

    RECT self{};
    GetWindowRect(&self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    // Keep the whole window (or at least its top-left corner) on the screen.
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}
