// The tests' side of the inspector (see Inspector.h).
#include "Inspector.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace chrome_tests {

using namespace inspector;

namespace {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string lastError() { return std::to_string(GetLastError()); }

}  // namespace

// Sets up in a fixed order: the shared memory exists and is cleared before the hook is set,
// because the library may run in the program as soon as the hook is there. The closing ping proves
// that it runs and answers.
Inspector::Inspector(const driver::Window& dialog, Where where) : dialog_(dialog) {
    DWORD processId = 0;
    const DWORD threadId = GetWindowThreadProcessId(dialog.handle(), &processId);
    if (threadId == 0) throw driver::Failure("The dialog to inspect has no thread: it is gone.", where);
    // The name is built from the process id of the inspected program, not of the test.
    const std::string name = sharedMemoryName(processId);
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), name.c_str());
    if (mapping_ == nullptr)
        throw driver::Failure("The inspector's memory could not be made (error " + lastError() + ").", where);
    shared_ = static_cast<Shared*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
    if (shared_ == nullptr)
        throw driver::Failure("The inspector's memory could not be mapped (error " + lastError() + ").", where);
    // New memory of this kind starts as zeros, but CreateFileMapping hands back an existing
    // mapping when the name is already in use. Clearing it drops old requests and events, and lets
    // the check of loaded below speak for this hook.
    std::memset(static_cast<void*>(shared_), 0, sizeof(Shared));

    const std::string path = driver::windowsPath(ZV_CHROME_INSPECTOR).string();
    library_ = LoadLibraryA(path.c_str());
    if (library_ == nullptr)
        throw driver::Failure("The inspector " + path + " could not be loaded (error " + lastError() + ").", where);
    // A hook on another process's thread needs its procedure in a DLL. Loading the library here as
    // well supplies the address and the module handle that SetWindowsHookEx asks for.
    auto procedure = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library_, kHookProcName)));
    if (procedure == nullptr) throw driver::Failure("The inspector exports no hook procedure.", where);
    // WH_GETMESSAGE runs the procedure as the dialog's thread takes messages from its queue, which
    // is how the posted commands reach it. Other threads are not hooked.
    hook_ = SetWindowsHookExA(WH_GETMESSAGE, procedure, library_, threadId);
    if (hook_ == nullptr)
        throw driver::Failure("The inspector's hook could not be set (error " + lastError() + ").", where);
    // The system gives every process that registers the same name the same message number, so no
    // fixed number has to be agreed on.
    commandMessage_ = RegisterWindowMessageA(kCommandMessageName);
    // The platform loads the library into the program when the hook first runs there.
    ping(where);
    if (!shared_->loaded) throw driver::Failure("The inspector answered without being in the program.", where);
}

Inspector::~Inspector() {
    // The hook goes before this side gives up the memory, the reverse of the constructor's order.
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    if (shared_ != nullptr) UnmapViewOfFile(shared_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
}

// Each request takes a new slot, and slots are never reused, so a ticket is an index that stays
// readable as long as the Inspector lives. The constructor's ping takes slot 0, so a test's first
// request gets 1. Any arguments must already be in the slot when this is called.
int Inspector::post(Command command, Where where) {
    if (nextSlot_ >= kRequestSlots) throw driver::Failure("The test asked the inspector too many things.", where);
    const int slot = nextSlot_++;
    shared_->requests[slot].state = kPosted;
    // Keeps the writes to the slot ahead of the post, so the program does not take the command and
    // find an unfilled request.
    MemoryBarrier();
    if (!PostMessageA(dialog_.handle(), commandMessage_, command, slot))
        throw driver::Failure("The inspector's command could not be posted (error " + lastError() + ").", where);
    return slot;
}

void Inspector::waitDone(int ticket, std::string_view awaited, Where where) {
    // No message comes back: the answer is the slot's state changing to kDone in the shared
    // memory, which is polled here.
    driver::waitUntil([&] { return shared_->requests[ticket].state == kDone; }, awaited, [&] { return seen(); },
                      driver::uiTimeout, where);
}

std::string Inspector::seen() const { return "The program's windows:\n" + dialog_.describe(); }

// Posted messages leave the queue in the order they came, so an answer to this one means the
// earlier ones were taken.
void Inspector::ping(Where where) { waitDone(post(kPing, where), "the dialog's thread to read its queue", where); }

std::vector<MenuItem> Inspector::systemMenu(Where where) {
    const int ticket = post(kDescribeSystemMenu, where);
    waitDone(ticket, "the inspector to read the system menu", where);
    std::istringstream lines(shared_->requests[ticket].text);
    std::string line;
    std::getline(lines, line);  // the count
    std::vector<MenuItem> items;
    while (std::getline(lines, line)) {
        MenuItem item;
        // A line is id, state and text with tabs between, both numbers in hexadecimal. For "10",
        // "0" and "&About" the tabs are at 2 and 4, giving id 16, state 0 and the text from
        // position 5.
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        item.id = static_cast<UINT>(std::stoul(line.substr(0, tab1), nullptr, 16));
        item.state = static_cast<UINT>(std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1), nullptr, 16));
        item.text = line.substr(tab2 + 1);
        items.push_back(item);
    }
    // The result is the item count by the program's side; fewer or more lines than that mean the
    // text was cut or split.
    if (shared_->requests[ticket].result != static_cast<int>(items.size()))
        throw driver::Failure("The system menu could not be read whole: " + std::string(shared_->requests[ticket].text),
                              where);
    return items;
}

WindowIcons Inspector::icons(Where where) {
    const int ticket = post(kWindowIcons, where);
    waitDone(ticket, "the inspector to ask for the dialog's icons", where);
    WindowIcons icons;
    std::istringstream(shared_->requests[ticket].text) >> std::hex >> icons.big >> icons.small >> icons.drag;
    return icons;
}

TextMeasures Inspector::measureTexts(HWND window, Where where) {
    // Checked here as well as in post, because the slot is written before post is called and would
    // otherwise lie past the array.
    if (nextSlot_ >= kRequestSlots) throw driver::Failure("The test asked the inspector too many things.", where);
    // Fills the slot that post takes next, so no other request may come between this line and the
    // call.
    shared_->requests[nextSlot_].hwnd = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(window));
    const int ticket = post(kMeasureTexts, where);
    waitDone(ticket, "the inspector to measure the texts", where);
    const Request& request = shared_->requests[ticket];
    // A negative result reports texts that did not fit; otherwise it is the number of lines,
    // compared after parsing.
    if (request.result < 0) throw driver::Failure("The texts' measures did not fit the inspector's memory.", where);
    TextMeasures measures;
    std::istringstream lines(request.text);
    std::getline(lines, measures.marlettFace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        TextFit fit;
        std::string number;
        std::getline(fields, number, '\t');
        fit.id = std::stoi(number);
        std::getline(fields, fit.className, '\t');
        std::getline(fields, number, '\t');
        fit.needed = std::stoi(number);
        std::getline(fields, number, '\t');
        fit.room = std::stoi(number);
        std::getline(fields, fit.face, '\t');
        // The text comes last and is read to the end of the line, so a tab inside it survives. The
        // fields "1", "Button", "14", "28", "MS Sans Serif", "OK" give needed 14 and room 28.
        std::getline(fields, fit.text);
        measures.texts.push_back(fit);
    }
    if (static_cast<int>(measures.texts.size()) != request.result)
        throw driver::Failure("The texts' measures could not be read whole.", where);
    return measures;
}

int Inspector::startFilter(const FilterMessage& message, Where where) {
    if (nextSlot_ >= kRequestSlots) throw driver::Failure("The test asked the inspector too many things.", where);
    Request& request = shared_->requests[nextSlot_];
    request.filterCode = message.code;
    request.hwnd = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(message.hwnd));
    request.message = message.message;
    // The request carries 32 bits for each parameter, so wParam and lParam must fit in that.
    request.wParam = static_cast<std::uint32_t>(message.wParam);
    request.lParam = static_cast<std::uint32_t>(message.lParam);
    request.lParamIsCopyData = message.lParamIsCopyData;
    return post(kPassThroughFilter, where);
}

void Inspector::waitUntilFilterStarted(int ticket, Where where) {
    // Compares with >= because a quick filter may have returned before the first poll; this relies
    // on the states being numbered in the order they are reached.
    driver::waitUntil([&] { return shared_->requests[ticket].state >= kStarted; },
                      "the message to reach the message filter", [&] { return seen(); }, driver::uiTimeout, where);
}

bool Inspector::filterReturned(int ticket, int& handled) const {
    // Looks once without waiting, and leaves handled untouched while the call is still inside the
    // filter.
    if (shared_->requests[ticket].state != kDone) return false;
    handled = shared_->requests[ticket].result;
    return true;
}

int Inspector::waitForFilterResult(int ticket, Where where) {
    // Gives up after the UI timeout, so a box the filter is showing must be closed before or
    // during this wait.
    waitDone(ticket, "the message filter to return", where);
    return shared_->requests[ticket].result;
}

void Inspector::queueCopyData(Where where) {
    waitDone(post(kBecomeCopyData, where), "a modal loop to take the message from the queue", where);
}

int Inspector::startRecording(Where where) {
    const int ticket = post(kStartRecording, where);
    // Waiting here means that calls the program makes after the return are covered by the
    // recording.
    waitDone(ticket, "the inspector to start recording", where);
    return shared_->requests[ticket].result;
}

std::vector<Event> Inspector::events() const {
    std::vector<Event> events;
    // The count can pass the capacity, so it is capped to keep the loop inside the array.
    const int count = shared_->eventCount < kEventCapacity ? shared_->eventCount : kEventCapacity;
    for (int i = 0; i < count; ++i) {
        // A counted event without a kind ends the snapshot, even if later ones are whole, so the
        // result has no gaps in its order.
        if (shared_->events[i].kind == kNoEvent) break;  // still being written
        // The kind must be read before the rest of the record, or the copy could hold fields from
        // before the event was complete.
        MemoryBarrier();
        Event copy;
        std::memcpy(static_cast<void*>(&copy), const_cast<const Event*>(&shared_->events[i]), sizeof copy);
        events.push_back(copy);
    }
    return events;
}

std::string describe(const Event& event) {
    switch (event.kind) {
    case kGetTopWindow: return "GetTopWindow() = " + hex(event.result);
    case kGetNextWindow: return "GetWindow(" + hex(event.hwnd) + ", GW_HWNDNEXT) = " + hex(event.result);
    case kGetWindowText:
        return "GetWindowTextA(" + hex(event.hwnd) + ", limit " + std::to_string(event.a) + ") = \"" + event.text +
               "\"";
    case kPostMessage:
        return "PostMessageA(" + hex(event.hwnd) + ", " + hex(event.a) + ", " + std::to_string(event.b) + ", " +
               std::to_string(event.c) + ") = " + std::to_string(event.result) + ", error " +
               std::to_string(event.error);
    case kSendIconErase:
        return "SendMessageA(" + hex(event.hwnd) + ", WM_ICONERASEBKGND, " + hex(event.b) + ", " +
               std::to_string(event.c) + ")";
    case kDrawIcon:
        // The casts show coordinates as signed numbers: a stored 0xFFFFFFFE prints as -2.
        return "DrawIcon(" + std::to_string(static_cast<int>(event.a)) + ", " +
               std::to_string(static_cast<int>(event.b)) + ", " + hex(event.c) + ") = " + std::to_string(event.result);
    case kBeginPaint: return "BeginPaint(" + hex(event.hwnd) + ") = " + hex(event.result);
    case kEndPaint: return "EndPaint(" + hex(event.hwnd) + ")";
    default: return "event " + std::to_string(event.kind);
    }
}

std::string describe(const std::vector<Event>& events) {
    std::string text = std::to_string(events.size()) + " calls recorded:";
    for (const Event& event : events) text += "\n  " + describe(event);
    return text;
}

}  // namespace chrome_tests
