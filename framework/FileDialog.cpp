// The Open dialog over GetOpenFileNameA.
#include "framework/FileDialog.h"

#include <cstring>

#include "framework/MessageBox.h"
#include "framework/WinApp.h"

namespace {

// "A|*.a|B|*.b||" becomes "A\0*.a\0B\0*.b\0\0", the form the system reads.
std::string systemFilter(LPCSTR filter) {
    std::string converted = filter != nullptr ? filter : "";
    for (char& c : converted) {
        if (c == '|') c = '\0';
    }
    // The list must end in two NULs whatever the caller wrote; the string's own
    // terminator supplies the last one.
    if (!converted.empty() && converted.back() != '\0') converted.push_back('\0');
    return converted;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags,
                         LPCSTR filter, CWnd* parent)
    : m_openFileDialog(openFileDialog),
      m_filter(systemFilter(filter)),
      m_defaultExtension(defaultExtension != nullptr ? defaultExtension : ""),
      m_pParentWnd(parent) {
    if (fileName != nullptr) {
        std::strncpy(m_fileName, fileName, MAX_PATH - 1);
    }
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrDefExt = defaultExtension != nullptr ? m_defaultExtension.c_str() : nullptr;
    // Choosing a file must not move the program's current folder, where the
    // system would otherwise look for the programs the front end starts.
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_NOCHANGEDIR;
}

INT_PTR CFileDialog::DoModal() {
    m_ofn.hwndOwner = AfxGetSafeOwner(m_pParentWnd);
    auto show = [this] { return m_openFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn); };
    if (show()) return IDOK;

    DWORD error = ::CommDlgExtendedError();
    if (error == FNERR_INVALIDFILENAME && m_fileName[0] != '\0') {
        // The remembered path no longer makes a valid start; start afresh.
        m_fileName[0] = '\0';
        if (show()) return IDOK;
        error = ::CommDlgExtendedError();
    }
    if (error == FNERR_BUFFERTOOSMALL) {
        m_fileName[0] = '\0';
        AfxMessageBox("The path of the chosen file is too long; choose a file whose full path is shorter.",
                      MB_OK | MB_ICONEXCLAMATION);
    } else if (error != 0) {
        AfxMessageBox("The file dialog could not be shown.", MB_OK | MB_ICONEXCLAMATION);
    }
    return IDCANCEL;
}

CString CFileDialog::GetPathName() const { return CString(m_fileName); }
