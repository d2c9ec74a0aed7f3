// Runs: Start Analysis, the poll timer's ticks, Abort Analysis and View Results.
// What can be decided without a window (the checks, the command lines) is
// decided in run/; the handlers move buttons and start processes.
#include "ui/SimulatorDlg.h"

#include "res/resource.h"
#include "run/CommandLine.h"
#include "run/ParameterChecks.h"
#include "run/win32/Process.h"
#include "run/win32/TempFile.h"

namespace {

// The dialog's only timer: it watches the newest simulator.
constexpr UINT_PTR kPollTimerId = 1;
constexpr UINT kPollIntervalMs = 500;

}  // namespace

void CSimulatorDlg::OnStartAnalysis() {
    if (!UpdateData(TRUE)) return;

    // Before the checks, so that a refused start leaves no earlier run watched.
    if (m_timerId != 0) {
        KillTimer(m_timerId);
        m_timerId = 0;
    }

    const settings::Settings current = CurrentSettings();
    if (const std::optional<std::string> problem = run::firstFailedCheck(current)) {
        AfxMessageBox(problem->c_str());
        return;
    }

    // A start that cannot be made is refused like a failed check: the user
    // is told why, nothing is started and no button changes.
    const common::Outcome<std::string> resultsFile = run::win32::createTempFile(run::win32::kResultsFile);
    if (!resultsFile) {
        AfxMessageBox(resultsFile.message().c_str());
        return;
    }
    m_resultsPath = resultsFile.value();

    const common::Outcome<std::string> commandLine =
        run::composeCommandLine(current, m_binaryTracePath, m_resultsPath.str());
    if (!commandLine) {
        AfxMessageBox(commandLine.message().c_str());
        return;
    }

    PROCESS_INFORMATION started{};
    if (run::win32::startHidden(commandLine.value(), started)) {
        run::win32::adoptStarted(m_processInfo, started);
        m_timerId = static_cast<UINT>(SetTimer(kPollTimerId, kPollIntervalMs, nullptr));
    } else {
        AfxMessageBox("An error was encountered trying to start tolvanes processing.\n");
    }

    GetDlgItem(IDC_VIEW_RESULTS)->EnableWindow(FALSE);
    GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(FALSE);
}

// Every tick counts as the poll timer's, the dialog's only timer. It goes on
// ticking after the end, until Start Analysis or Abort Analysis stops it.
void CSimulatorDlg::OnTimer(UINT_PTR) {
    if (run::win32::hasEnded(m_processInfo.hProcess)) {
        GetDlgItem(IDC_VIEW_RESULTS)->EnableWindow(TRUE);
        GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(TRUE);
        GetDlgItem(IDC_ABORT_ANALYSIS)->EnableWindow(FALSE);
    } else {
        GetDlgItem(IDC_ABORT_ANALYSIS)->EnableWindow(TRUE);
    }
}

// Stops watching and nothing else: the simulator runs on and writes its file.
void CSimulatorDlg::OnAbortAnalysis() {
    KillTimer(m_timerId);
    GetDlgItem(IDC_VIEW_RESULTS)->EnableWindow(FALSE);
    GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(TRUE);
    GetDlgItem(IDC_ABORT_ANALYSIS)->EnableWindow(FALSE);
}

void CSimulatorDlg::OnViewResults() {
    const common::Outcome<std::string> commandLine = run::composeNotepadCommandLine(m_resultsPath.str());
    if (!commandLine) {
        AfxMessageBox(commandLine.message().c_str());
        return;
    }
    RunProcess(commandLine.value().c_str(), FALSE);
}

DWORD CSimulatorDlg::RunProcess(LPCSTR commandLine, BOOL wait) {
    const run::win32::RunOutcome outcome = run::win32::runProcess(commandLine, wait != FALSE);
    if (!outcome.started) AfxMessageBox("An error was encountered trying to start notepad.\n");
    return outcome.exitCode;
}
