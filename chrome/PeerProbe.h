// The peer probe: on every paint the dialog walks the top-level windows in Z
// order and posts one message to the first other window captioned like itself.
// The walk is here, over an abstract window list, so it is tested without Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chrome {

// An opaque top-level window handle; kNoWindow means "none".
using Window = std::uintptr_t;
inline constexpr Window kNoWindow = 0;

// What the probe looks for and what it posts.
inline constexpr std::string_view kPeerCaption = "Tolvane Cache Simulator";
inline constexpr std::size_t kPeerTextLimit = 2000;  // characters, terminator included
inline constexpr std::uint32_t kPeerMessage = 0x004A;  // WM_COPYDATA
inline constexpr std::uintptr_t kPeerWParam = 1234567890;
inline constexpr std::intptr_t kPeerLParam = 0;

// The Z order a walk reads: the platform's top-level windows, or a table in a test.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The window at the top of the Z order, or kNoWindow.
    virtual Window top() = 0;
    // The window below the given one, or kNoWindow at the bottom.
    virtual Window next(Window window) = 0;
    // The window's caption, read into a buffer of `limit` characters
    // (so at most limit - 1 of them).
    virtual std::string text(Window window, std::size_t limit) = 0;
    // Posts kPeerMessage with kPeerWParam and kPeerLParam; whether the
    // platform accepts it does not matter to the probe.
    virtual void post(Window window) = 0;
};

// A walk that has read this many windows without reaching the bottom or coming
// back to the top is going round a loop that the Z order changed under it; it
// stops there. The platform's handle table holds fewer windows than this.
inline constexpr std::size_t kMaxProbeSteps = 65536;

// Walks the list from the window below the top and posts to the first whose
// whole caption equals kPeerCaption (case-sensitive). The top window itself is
// compared only when the walk comes round to it again. Returns the window
// posted to, if any; the dialog ignores it, tests read it.
std::optional<Window> probePeer(WindowList& windows);

}  // namespace chrome
