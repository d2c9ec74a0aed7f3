// CMenu: a menu handle, wrapped for the calls the front end makes on the
// system menu.
#pragma once

#include <windows.h>

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    // A wrapper kept for the life of the program; it never destroys the menu.
    // Null for a null handle.
    static CMenu* FromHandle(HMENU hMenu);

    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr);
};
