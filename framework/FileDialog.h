// CFileDialog: the system's Open (or Save As) dialog, with its OPENFILENAMEA
// block open to the caller. One object remembers the path chosen last and
// starts the next dialog there.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <string>

#include "framework/String.h"

class CWnd;

class CFileDialog {
public:
    // filter: "Name|pattern|Name|pattern||", as the class library takes it.
    CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    OPENFILENAMEA m_ofn{};

    // IDOK when the user chose a file, IDCANCEL otherwise; a path the dialog
    // cannot hand back is reported to the user and counts as cancelled.
    INT_PTR DoModal();
    // The full path of the file chosen last.
    CString GetPathName() const;

private:
    BOOL m_openFileDialog;
    std::string m_filter;            // NUL-separated, ending in two NULs
    std::string m_defaultExtension;
    CWnd* m_pParentWnd;
    char m_fileName[MAX_PATH] = {};
};
