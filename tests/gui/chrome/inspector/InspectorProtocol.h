// What the end-to-end tests and the inspector library loaded into the front end
// share: the command message, the named memory both map, and its layout. The
// front end is a 32-bit program and so are the tests, so handles fit in 32 bits.
#pragma once

#include <cstdint>
#include <string>

namespace inspector {

// Registered window message posted to the dialog; wParam is a Command, lParam
// the index of the request slot that carries its arguments and results.
inline constexpr char kCommandMessageName[] = "zavadudado.tests.inspector.command";

// The exported hook procedure (WH_GETMESSAGE) that the test installs on the
// dialog's thread; the platform loads the library into the front end for it.
inline constexpr char kHookProcName[] = "inspectorGetMessageHook";

inline std::string sharedMemoryName(std::uint32_t processId) {
    return "zavadudado-tests-inspector-" + std::to_string(processId);
}

enum Command : std::uint32_t {
    kPing = 1,                // answers as soon as the dialog's thread reads its queue
    kDescribeSystemMenu = 2,  // one line per item of the window's system menu
    kPassThroughFilter = 3,   // hands a message to the thread's message filter
    kStartRecording = 4,      // records the calls of the table below from now on, afresh
    kWindowIcons = 5,         // the window's answers to WM_GETICON (big, small) and WM_QUERYDRAGICON
    kBecomeCopyData = 6,      // the command message itself goes on as a WM_COPYDATA from the queue
    kMeasureTexts = 7,        // each static text and button caption of a window (hwnd; 0: the dialog)
                              // measured with its control's font, and the face the system gives Marlett
};

enum RequestState : std::int32_t { kFree = 0, kPosted = 1, kStarted = 2, kDone = 3 };

struct Request {
    volatile std::int32_t state;
    // Arguments of kPassThroughFilter: the filter code and the message; kMeasureTexts takes hwnd.
    std::int32_t filterCode;
    std::uint32_t hwnd;
    std::uint32_t message;
    std::uint32_t wParam;
    std::uint32_t lParam;
    std::int32_t lParamIsCopyData;  // nonzero: lParam points to a COPYDATASTRUCT in the program
    // Results.
    std::int32_t result;
    char text[4096];
};

// Calls of the program's own code into the system, recorded by replacing the
// entries of the program's import table.
enum EventKind : std::int32_t {
    kNoEvent = 0,
    kGetTopWindow = 1,   // a: parent; result: window
    kGetNextWindow = 2,  // hwnd: from; result: next (GetWindow with GW_HWNDNEXT only)
    kGetWindowText = 3,  // hwnd; a: buffer limit; result: length; text: what was read
    kPostMessage = 4,    // hwnd; a: message; b: wParam; c: lParam; result; error
    kSendIconErase = 5,  // hwnd; b: wParam (device context); c: lParam (SendMessageA of WM_ICONERASEBKGND only)
    kDrawIcon = 6,       // a: x; b: y; c: icon; result
    kBeginPaint = 7,     // hwnd; result: device context
    kEndPaint = 8,       // hwnd
};

struct Event {
    volatile std::int32_t kind;  // written last, so a reader sees whole events only
    std::uint32_t hwnd;
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t c;
    std::int32_t result;
    std::uint32_t error;
    char text[64];
};

inline constexpr int kRequestSlots = 32;
inline constexpr int kEventCapacity = 8192;

struct Shared {
    volatile std::int32_t loaded;      // the library is in the program and has mapped this memory
    volatile std::int32_t eventCount;  // events claimed so far; those beyond the capacity are dropped
    Event events[kEventCapacity];
    Request requests[kRequestSlots];
};

}  // namespace inspector
