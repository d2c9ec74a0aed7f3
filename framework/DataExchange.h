// Dialog data exchange: moving field values to and from the dialog's edits.
// A refused text is state in the exchange; the fields after it are skipped.
#pragma once

#include <windows.h>

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to fields

    bool Failed() const { return m_failed; }
    // Ends the exchange: the control gets the focus with its text selected,
    // so the user can correct it at once.
    void Fail(HWND control);

private:
    bool m_failed = false;
};

// An int field and its edit. Saving reads the edit's text as a decimal integer;
// a refused text shows "Please enter an integer." and fails the exchange.
void DDX_Text(CDataExchange* pDX, int id, int& value);
