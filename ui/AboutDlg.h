// CAboutDlg: the About box that the system menu's About entry opens. It has no
// fields, exchanges no data and answers nothing beyond what CDialog answers:
// OK and Escape close it.
#pragma once

#include "framework/Afx.h"

class CAboutDlg : public CDialog {
public:
    // On template 100 with no parent: the class layer makes the main dialog its owner.
    CAboutDlg();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
