// The peer probe's walk over the Z order (see PeerProbe.h).
#include "chrome/PeerProbe.h"

namespace chrome {

std::optional<Window> probePeer(WindowList& windows) {
    const Window first = windows.top();
    if (first == kNoWindow) {
        return std::nullopt;
    }
    Window current = first;
    for (std::size_t step = 0; step < kMaxProbeSteps; ++step) {
        current = windows.next(current);
        if (current == kNoWindow) {
            return std::nullopt;
        }
        const std::string text = windows.text(current, kPeerTextLimit);
        if (text == kPeerCaption) {
            windows.post(current);
            return current;
        }
        // Tested after the caption, so a walk that comes back round to the top still compares that
        // window once before giving up.
        if (current == first) {
            return std::nullopt;
        }
    }
    // Reached when the list circles without first in the loop, as in A, B, C, B, C, where neither
    // end test fires.
    return std::nullopt;
}

}  // namespace chrome
