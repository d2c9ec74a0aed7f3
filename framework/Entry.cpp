// The program's entry point, linked into the executable itself (not kept in a
// library, where the C runtime's reference to it would come too late).
#include "framework/WinApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    return AfxWinMain(instance, previous, commandLine, showCommand);
}
