// Reporting an exception caught at the boundary to the system's code.
#include "framework/Unexpected.h"

#include "framework/MessageBox.h"

namespace framework {

void reportUnexpectedError() {
    // A failure inside the message box's own loop must not stack up boxes.
    static bool showing = false;
    if (showing) return;
    showing = true;
    try {
        AfxMessageBox("An unexpected error stopped the last action; nothing further was done.",
                      MB_OK | MB_ICONSTOP);
    } catch (...) {
    }
    showing = false;
}

}  // namespace framework
