// Load Trace: the user picks a text address trace, and it is converted at once
// into a new binary trace in the temporary folder, with the running count of
// addresses shown under "Addresses Loaded".
#include "ui/SimulatorDlg.h"

#include <cstring>
#include <string>

#include "res/resource.h"
#include "run/win32/TempFile.h"

void CSimulatorDlg::OnLoadTrace() {
    GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(FALSE);
    GetDlgItem(IDC_VIEW_RESULTS)->EnableWindow(FALSE);

    // Every load gets a file of its own, taken before the user chooses, so
    // that a run started on an earlier trace keeps reading its own file.
    m_binaryTracePath[0] = '\0';
    const common::Outcome<std::string> made = run::win32::createTempFile(run::win32::kBinaryTraceFile);
    if (!made) {
        AfxMessageBox(made.message().c_str());
        return;
    }
    // The name is never longer than the system's limit, which the buffer holds.
    static_assert(sizeof m_binaryTracePath == run::win32::kMaxPathBytes);
    std::memcpy(m_binaryTracePath, made.value().c_str(), made.value().size() + 1);

    m_fileDialog->m_ofn.lpstrTitle = "Open Trace File";
    if (m_fileDialog->DoModal() != IDOK) return;

    const CString path = m_fileDialog->GetPathName();
    m_traceFile = trace::openFileSource(path.str());
    if (!m_traceFile) {
        AfxMessageBox("The chosen trace file could not be opened for reading, so no trace was loaded.");
        return;
    }

    // Drawing the figure costs far more than converting a hundred records: its text is set at
    // every hundredth record, but it is drawn at most ten times a second, and at the end.
    const HWND figure = GetDlgItem(IDC_ADDRESSES_LOADED)->GetSafeHwnd();
    const auto draw = [figure] {
        ::SendMessageA(figure, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(figure, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    };
    ::SendMessageA(figure, WM_SETREDRAW, FALSE, 0);
    DWORD drawn = ::GetTickCount();
    const trace::ConversionResult result =
        trace::convertToFile(*m_traceFile, m_binaryTracePath, [&](std::int64_t records) {
            SetDlgItemText(IDC_ADDRESSES_LOADED, std::to_string(records).c_str());
            if (::GetTickCount() - drawn >= 100) {
                draw();
                ::SendMessageA(figure, WM_SETREDRAW, FALSE, 0);
                drawn = ::GetTickCount();
            }
        });
    draw();
    m_traceFile.reset();
    if (!result.ok) {
        AfxMessageBox(result.message.c_str());
        return;
    }
    GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(TRUE);
}
