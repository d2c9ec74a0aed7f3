// A test instrument loaded into the front end by a message hook: it answers the
// tests' commands on the dialog's own thread, reads what a person sees in the
// system menu, hands messages to the thread's message filter, and records the
// program's calls to the system that paint and probe. Nothing here changes what
// the program does; recorded calls go on to the system's own functions.
#include "InspectorProtocol.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace inspector;

Shared* shared() {
    static Shared* memory = [] {
        const std::string name = sharedMemoryName(GetCurrentProcessId());
        HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        if (mapping == nullptr) {
            return static_cast<Shared*>(nullptr);
        }
        auto* view = static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
        if (view != nullptr) {
            view->loaded = 1;
        }
        return view;
    }();
    return memory;
}

void record(EventKind kind, HWND hwnd, DWORD a, DWORD b, DWORD c, LONG result, DWORD error,
            const char* text = nullptr) {
    Shared* memory = shared();
    if (memory == nullptr) {
        return;
    }
    const LONG index = InterlockedIncrement(reinterpret_cast<volatile LONG*>(&memory->eventCount)) - 1;
    if (index >= kEventCapacity) {
        return;
    }
    Event& event = memory->events[index];
    event.hwnd = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(hwnd));
    event.a = a;
    event.b = b;
    event.c = c;
    event.result = result;
    event.error = error;
    event.text[0] = '\0';
    if (text != nullptr) {
        lstrcpynA(event.text, text, sizeof event.text);
    }
    MemoryBarrier();
    event.kind = kind;
}

// The recorders keep the program's view of the system exactly as it was: same
// arguments to the real function, same result, same last error.
HWND WINAPI recordGetTopWindow(HWND parent) {
    HWND result = GetTopWindow(parent);
    const DWORD error = GetLastError();
    record(kGetTopWindow, nullptr, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(parent)), 0, 0,
           static_cast<LONG>(reinterpret_cast<UINT_PTR>(result)), error);
    SetLastError(error);
    return result;
}

HWND WINAPI recordGetWindow(HWND window, UINT command) {
    HWND result = GetWindow(window, command);
    const DWORD error = GetLastError();
    if (command == GW_HWNDNEXT) {
        record(kGetNextWindow, window, 0, 0, 0, static_cast<LONG>(reinterpret_cast<UINT_PTR>(result)), error);
    }
    SetLastError(error);
    return result;
}

int WINAPI recordGetWindowTextA(HWND window, LPSTR buffer, int limit) {
    const int result = GetWindowTextA(window, buffer, limit);
    const DWORD error = GetLastError();
    record(kGetWindowText, window, static_cast<DWORD>(limit), 0, 0, result, error,
           buffer != nullptr && limit > 0 ? buffer : nullptr);
    SetLastError(error);
    return result;
}

BOOL WINAPI recordPostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const BOOL result = PostMessageA(window, message, wParam, lParam);
    const DWORD error = result ? 0 : GetLastError();
    record(kPostMessage, window, message, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam), result, error);
    SetLastError(error);
    return result;
}

LRESULT WINAPI recordSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = SendMessageA(window, message, wParam, lParam);
    if (message == WM_ICONERASEBKGND) {
        const DWORD error = GetLastError();
        record(kSendIconErase, window, message, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam),
               static_cast<LONG>(result), error);
        SetLastError(error);
    }
    return result;
}

BOOL WINAPI recordDrawIcon(HDC dc, int x, int y, HICON icon) {
    const BOOL result = DrawIcon(dc, x, y, icon);
    const DWORD error = GetLastError();
    record(kDrawIcon, nullptr, static_cast<DWORD>(x), static_cast<DWORD>(y),
           static_cast<DWORD>(reinterpret_cast<UINT_PTR>(icon)), result, error);
    SetLastError(error);
    return result;
}

HDC WINAPI recordBeginPaint(HWND window, LPPAINTSTRUCT paint) {
    HDC result = BeginPaint(window, paint);
    const DWORD error = GetLastError();
    record(kBeginPaint, window, 0, 0, 0, static_cast<LONG>(reinterpret_cast<UINT_PTR>(result)), error);
    SetLastError(error);
    return result;
}

BOOL WINAPI recordEndPaint(HWND window, const PAINTSTRUCT* paint) {
    const BOOL result = EndPaint(window, paint);
    const DWORD error = GetLastError();
    record(kEndPaint, window, 0, 0, 0, result, error);
    SetLastError(error);
    return result;
}

struct Replacement {
    const char* name;
    void* recorder;
};

const Replacement kReplacements[] = {
    {"GetTopWindow", reinterpret_cast<void*>(&recordGetTopWindow)},
    {"GetWindow", reinterpret_cast<void*>(&recordGetWindow)},
    {"GetWindowTextA", reinterpret_cast<void*>(&recordGetWindowTextA)},
    {"PostMessageA", reinterpret_cast<void*>(&recordPostMessageA)},
    {"SendMessageA", reinterpret_cast<void*>(&recordSendMessageA)},
    {"DrawIcon", reinterpret_cast<void*>(&recordDrawIcon)},
    {"BeginPaint", reinterpret_cast<void*>(&recordBeginPaint)},
    {"EndPaint", reinterpret_cast<void*>(&recordEndPaint)},
};

// Points the program's import entries for the functions above at the
// recorders. Entries are found by the address they hold, so the names in the
// import table do not matter. Returns how many entries now record.
int replaceImports() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    HMODULE user32 = GetModuleHandleA("user32.dll");
    const auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || user32 == nullptr) {
        return 0;
    }
    int replaced = 0;
    for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name != 0;
         ++import) {
        for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk); entry->u1.Function != 0;
             ++entry) {
            for (const Replacement& replacement : kReplacements) {
                const auto original = reinterpret_cast<ULONG_PTR>(GetProcAddress(user32, replacement.name));
                const auto target = reinterpret_cast<ULONG_PTR>(replacement.recorder);
                if (entry->u1.Function == target) {
                    ++replaced;  // recording already
                } else if (original != 0 && entry->u1.Function == original) {
                    DWORD protection = 0;
                    VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE, &protection);
                    entry->u1.Function = target;
                    VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection, &protection);
                    ++replaced;
                }
            }
        }
    }
    return replaced;
}

void describeSystemMenu(HWND window, Request& request) {
    HMENU menu = GetSystemMenu(window, FALSE);
    const int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
    int used = std::snprintf(request.text, sizeof request.text, "%d\n", count);
    for (int i = 0; i < count && used >= 0 && used < static_cast<int>(sizeof request.text); ++i) {
        char label[256] = "";
        GetMenuStringA(menu, i, label, sizeof label, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        const UINT id = GetMenuItemID(menu, i);
        used += std::snprintf(request.text + used, sizeof request.text - used, "0x%X\t0x%X\t%s\n", id, state, label);
    }
    request.result = count;
}

// Asked from inside the program: under Wine these answers do not cross processes.
void windowIcons(HWND window, Request& request) {
    const auto big = static_cast<unsigned>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
    const auto small = static_cast<unsigned>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
    const auto drag = static_cast<unsigned>(SendMessageA(window, WM_QUERYDRAGICON, 0, 0));
    std::snprintf(request.text, sizeof request.text, "%X %X %X", big, small, drag);
    request.result = 3;
}

// The text as drawn: without the '&' that marks a mnemonic ("&&" stands for one '&').
std::string shownText(const char* text, bool prefixes) {
    std::string shown;
    for (const char* c = text; *c != '\0'; ++c) {
        if (prefixes && *c == '&') {
            if (c[1] == '\0') break;
            ++c;
        }
        shown += *c;
    }
    return shown;
}

// The room a control leaves for its text inside its client area: a static
// text has all of it; a push button draws a 3-D edge on each side; a radio
// button or check box draws its box (13 pixels at 96 dpi) and half a digit's
// gap before the text; a group box draws its frame and a character's margin
// on each side of its caption. Nothing for a control that shows no text.
int textRoom(HWND control, HDC dc, const char* className, LONG style, int clientWidth) {
    if (lstrcmpiA(className, "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        const bool text =
            type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
        return text ? clientWidth : -1;
    }
    if (lstrcmpiA(className, "Button") != 0) return -1;
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return clientWidth - 2 * GetSystemMetrics(SM_CXEDGE);
    case BS_GROUPBOX: {
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        return clientWidth - 2 * metrics.tmAveCharWidth;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        const int box = MulDiv(12, GetDeviceCaps(dc, LOGPIXELSX), 96) + 1;
        SIZE digit{};
        GetTextExtentPoint32A(dc, "0", 1, &digit);
        return clientWidth - box - digit.cx / 2;
    }
    default: (void)control; return -1;
    }
}

// One line per control with text: id, class, the width its text needs and
// the room it has, in pixels, the face its font has, and the text.
void measureTexts(HWND window, Request& request) {
    int used = 0;
    int measured = 0;
    auto append = [&](const char* format, auto... values) {
        if (used < 0 || used >= static_cast<int>(sizeof request.text)) return;
        used += std::snprintf(request.text + used, sizeof request.text - used, format, values...);
    };
    // The font the window frame draws its caption buttons with.
    char marlett[LF_FACESIZE] = "";
    HDC screen = GetDC(nullptr);
    HFONT symbols = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, 0, 0, 0, 0, "Marlett");
    HGDIOBJ old = SelectObject(screen, symbols);
    GetTextFaceA(screen, sizeof marlett, marlett);
    SelectObject(screen, old);
    DeleteObject(symbols);
    ReleaseDC(nullptr, screen);
    append("%s\n", marlett);

    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32] = "";
        char text[256] = "";
        GetClassNameA(child, className, sizeof className);
        GetWindowTextA(child, text, sizeof text);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const bool isStatic = lstrcmpiA(className, "Static") == 0;
        const std::string shown = shownText(text, !(isStatic && (style & SS_NOPREFIX)));
        if (shown.empty()) continue;
        RECT client{};
        GetClientRect(child, &client);
        HDC dc = GetDC(child);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(child, WM_GETFONT, 0, 0)));
        const int room = textRoom(child, dc, className, style, client.right - client.left);
        SIZE needed{};
        GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &needed);
        char face[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof face, face);
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        if (room < 0) continue;
        append("%d\t%s\t%d\t%d\t%s\t%s\n", GetDlgCtrlID(child), className, static_cast<int>(needed.cx), room, face,
               shown.c_str());
        ++measured;
    }
    request.result = used >= 0 && used < static_cast<int>(sizeof request.text) ? measured : -1;
}

void passThroughFilter(Request& request) {
    static COPYDATASTRUCT copyData = {7, 0, nullptr};
    MSG message = {};
    message.hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(request.hwnd));
    message.message = request.message;
    message.wParam = request.wParam;
    message.lParam =
        request.lParamIsCopyData ? reinterpret_cast<LPARAM>(&copyData) : static_cast<LPARAM>(request.lParam);
    message.time = GetTickCount();
    GetCursorPos(&message.pt);
    MemoryBarrier();
    request.state = kStarted;
    // Blocks while the program shows whatever it shows for the message.
    request.result = CallMsgFilterA(&message, request.filterCode);
}

// What a delivered post of WM_COPYDATA would be: the loop that took the
// command from the queue goes on with a WM_COPYDATA in its place.
void becomeCopyData(MSG& message) {
    static COPYDATASTRUCT copyData = {1234567890, 0, nullptr};
    Shared* memory = shared();
    const LPARAM slot = message.lParam;
    message.message = WM_COPYDATA;
    message.wParam = 1234567890;
    message.lParam = reinterpret_cast<LPARAM>(&copyData);
    if (memory != nullptr && slot >= 0 && slot < kRequestSlots) {
        memory->requests[slot].result = 1;
        MemoryBarrier();
        memory->requests[slot].state = kDone;
    }
}

void runCommand(HWND window, WPARAM command, LPARAM slot) {
    Shared* memory = shared();
    if (memory == nullptr || slot < 0 || slot >= kRequestSlots) {
        return;
    }
    Request& request = memory->requests[slot];
    switch (command) {
    case kPing: request.result = 1; break;
    case kDescribeSystemMenu: describeSystemMenu(window, request); break;
    case kPassThroughFilter: passThroughFilter(request); break;
    case kWindowIcons: windowIcons(window, request); break;
    case kMeasureTexts:
        measureTexts(request.hwnd != 0 ? reinterpret_cast<HWND>(static_cast<UINT_PTR>(request.hwnd)) : window, request);
        break;
    case kStartRecording:
        memory->eventCount = 0;
        std::memset(memory->events, 0, sizeof memory->events);
        request.result = replaceImports();
        break;
    default: request.result = -1; break;
    }
    MemoryBarrier();
    request.state = kDone;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK inspectorGetMessageHook(int code, WPARAM removal, LPARAM lParam) {
    static const UINT commandMessage = RegisterWindowMessageA(kCommandMessageName);
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removal == PM_REMOVE && message != nullptr && message->message == commandMessage) {
        const MSG command = *message;
        if (command.wParam == kBecomeCopyData) {
            becomeCopyData(*message);
        } else {
            // The program sees nothing of the command.
            message->message = WM_NULL;
            runCommand(command.hwnd, command.wParam, command.lParam);
        }
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The platform may unload a hook's library after each call; the
        // recorders in the program's import table must outlive that.
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(&inspectorGetMessageHook), &self);
        shared();  // the test learns that the library arrived
    }
    return TRUE;
}
