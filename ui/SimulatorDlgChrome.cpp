// Window chrome of the main dialog: the system menu, painting and the drag image.
#include "ui/SimulatorDlg.h"

#include "res/resource.h"

void CSimulatorDlg::OnSysCommand(UINT, LPARAM) { Default(); }

void CSimulatorDlg::OnPaint() { Default(); }

HCURSOR CSimulatorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
