// Runs: Start Analysis, the poll timer's ticks, Abort Analysis and View Results.
#include "ui/SimulatorDlg.h"

#include "res/resource.h"

void CSimulatorDlg::OnStartAnalysis() {}

void CSimulatorDlg::OnTimer(UINT_PTR) {}

void CSimulatorDlg::OnAbortAnalysis() {}

void CSimulatorDlg::OnViewResults() {}

DWORD CSimulatorDlg::RunProcess(LPCSTR, BOOL) { return 100; }
