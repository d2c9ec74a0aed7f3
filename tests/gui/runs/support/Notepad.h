// The Notepad windows that View Results opened: found among the processes the
// front end started, read, and closed again.
#pragma once

#include <string>
#include <vector>

#include "Driver.h"

namespace runstest {

struct NotepadWindow {
    HWND handle = nullptr;
    DWORD processId = 0;
    std::string title;
    std::string text;  // what its edit shows
};

// Every visible Notepad window of a process that `program` started.
std::vector<NotepadWindow> notepadWindows(const driver::Program& program);

// Waits until exactly `count` of them are open, and returns them.
std::vector<NotepadWindow> waitForNotepads(const driver::Program& program, std::size_t count,
                                           driver::Where where = driver::Where::current());

// Closes them all and waits until they are gone.
void closeNotepads(const driver::Program& program, driver::Where where = driver::Where::current());

}  // namespace runstest
