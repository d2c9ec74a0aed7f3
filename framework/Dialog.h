// CDialog: a modal dialog on a template of the program's resources. Exit (IDOK)
// and cancel (IDCANCEL) reach the virtual OnOK and OnCancel.
#pragma once

#include <windows.h>

#include "framework/Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Creates the dialog and runs the system's modal loop until EndDialog.
    // Returns what EndDialog was given, or -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    // WM_INITDIALOG; TRUE gives the focus to the first control with a tab stop.
    virtual BOOL OnInitDialog();
    void EndDialog(int result);

protected:
    // Exit: the controls go to the fields; the dialog ends only if they all could.
    virtual void OnOK();
    // Ends the dialog without reading any control.
    virtual void OnCancel();

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static INT_PTR CALLBACK DialogProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL HandleInitDialog();

    bool m_centreOnOpen = false;  // the template asks for no position of its own
};
