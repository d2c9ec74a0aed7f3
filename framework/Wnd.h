// CWnd: a window of the front end or one of its controls, one call deep over
// the Win32 window functions. Windows that the program creates are subclassed
// so that their messages go through the class's message map.
#pragma once

#include <windows.h>

#include "framework/MessageMap.h"

class CDataExchange;
class CMenu;

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object of a window: its own if the program attached one, otherwise a
    // wrapper kept for the life of the program. Null for a null handle.
    static CWnd* FromHandle(HWND hWnd);

    CWnd* GetDlgItem(int id) const;
    // Disabling the control that has the focus first moves the focus on to
    // the next enabled control in its dialog's tab order.
    BOOL EnableWindow(BOOL enable = TRUE);
    void SetDlgItemText(int id, LPCSTR text);
    void CheckRadioButton(int firstId, int lastId, int checkId);
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    CMenu* GetSystemMenu(BOOL revert) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC callback);
    BOOL KillTimer(UINT_PTR id);
    // Centres the window over its owner, or on the screen's work area when it
    // has no visible owner; it stays inside the work area.
    void CenterWindow();

    // Moves the values of DoDataExchange between the fields and the controls:
    // controls to fields when saveAndValidate is TRUE. FALSE when a control's
    // text was refused (the user has been told, and its control has the focus).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // The default processing of the message being handled now: what the window
    // would have done had its message map no entry for it.
    LRESULT Default();

protected:
    // Routes a message: the message map first, then WM_COMMAND to the
    // application's map. Returns false when nobody handled it.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Makes this object the window's own and routes its messages through it.
    void SubclassAttach(HWND hWnd);
    // The window's own object, or null when the program attached none.
    static CWnd* FromAttachedHandle(HWND hWnd);

private:
    static LRESULT CALLBACK WindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Detach();

    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    WNDPROC m_superProc = nullptr;
    CurrentMessage m_current;
};
