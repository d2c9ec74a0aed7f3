// Window chrome of the main dialog: the About box from the system menu, the
// peer probe and the minimised icon on every paint, and the drag image. What
// can be decided without a window is in chrome/; this file asks the platform.
#include "ui/SimulatorDlg.h"

#include <cstring>
#include <string>

#include "chrome/IconPosition.h"
#include "chrome/PeerProbe.h"
#include "chrome/SystemCommand.h"
#include "res/resource.h"
#include "ui/AboutDlg.h"

namespace {

HWND toHandle(chrome::Window window) { return reinterpret_cast<HWND>(window); }
chrome::Window toWindow(HWND handle) { return reinterpret_cast<chrome::Window>(handle); }

// The platform's top-level windows in Z order, as the probe walks them.
class TopLevelWindows : public chrome::WindowList {
public:
    chrome::Window top() override { return toWindow(::GetTopWindow(nullptr)); }

    chrome::Window next(chrome::Window window) override {
        return toWindow(::GetWindow(toHandle(window), GW_HWNDNEXT));
    }

    std::string text(chrome::Window window, std::size_t limit) override {
        std::string buffer(limit, '\0');
        ::GetWindowTextA(toHandle(window), buffer.data(), static_cast<int>(limit));
        buffer.resize(std::strlen(buffer.c_str()));
        return buffer;
    }

    // Posted, never sent: a peer that does not answer must not stop this
    // dialog's painting. Whether the platform accepts the post is its business.
    void post(chrome::Window window) override {
        ::PostMessageA(toHandle(window), chrome::kPeerMessage, chrome::kPeerWParam, chrome::kPeerLParam);
    }
};

}  // namespace

void CSimulatorDlg::OnSysCommand(UINT nID, LPARAM) {
    if (chrome::isAboutCommand(nID)) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        Default();
    }
}

void CSimulatorDlg::OnPaint() {
    TopLevelWindows windows;
    chrome::probePeer(windows);

    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int cxIcon = ::GetSystemMetrics(SM_CXICON);
        const int cyIcon = ::GetSystemMetrics(SM_CYICON);
        RECT rect{};
        GetClientRect(&rect);
        const chrome::IconOrigin at =
            chrome::iconOrigin({rect.left, rect.top, rect.right, rect.bottom}, cxIcon, cyIcon);
        dc.DrawIcon(at.x, at.y, m_hIcon);
    } else {
        Default();
    }
}

// The image the system shows while the user drags the minimised window.
HCURSOR CSimulatorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }
