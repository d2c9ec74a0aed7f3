// Message maps as tables of typed entries: each class lists the messages and
// commands it answers, and dispatch reads the tables from the most derived class
// to the base.
#pragma once

#include <windows.h>

#include <span>
#include <variant>

class CCmdTarget;

// The handler shapes the front end uses, as members of the common base.
using VoidHandler = void (CCmdTarget::*)();
using CommandLparamHandler = void (CCmdTarget::*)(UINT, LPARAM);  // WM_SYSCOMMAND
using IdHandler = void (CCmdTarget::*)(UINT_PTR);                 // WM_TIMER
using CursorHandler = HCURSOR (CCmdTarget::*)();                  // WM_QUERYDRAGICON
using Handler = std::variant<VoidHandler, CommandLparamHandler, IdHandler, CursorHandler>;

struct MessageEntry {
    UINT message;
    UINT notifyCode;  // WM_COMMAND only: the notification code in HIWORD(wParam)
    UINT controlId;   // WM_COMMAND only: the command or control id in LOWORD(wParam)
    Handler handler;
};

struct MessageMap {
    const MessageMap* base;
    std::span<const MessageEntry> entries;
};

// A command from a menu, an accelerator or a button (notification code 0).
template <class T>
MessageEntry OnCommand(UINT id, void (T::*handler)()) {
    return {WM_COMMAND, 0, id, static_cast<VoidHandler>(handler)};
}

// A button's click notification (BN_CLICKED).
template <class T>
MessageEntry OnClicked(UINT id, void (T::*handler)()) {
    return {WM_COMMAND, BN_CLICKED, id, static_cast<VoidHandler>(handler)};
}

// A window message; the handler's shape says how its parameters are passed.
template <class T>
MessageEntry OnMessage(UINT message, void (T::*handler)()) {
    return {message, 0, 0, static_cast<VoidHandler>(handler)};
}
template <class T>
MessageEntry OnMessage(UINT message, void (T::*handler)(UINT, LPARAM)) {
    return {message, 0, 0, static_cast<CommandLparamHandler>(handler)};
}
template <class T>
MessageEntry OnMessage(UINT message, void (T::*handler)(UINT_PTR)) {
    return {message, 0, 0, static_cast<IdHandler>(handler)};
}
template <class T>
MessageEntry OnMessage(UINT message, HCURSOR (T::*handler)()) {
    return {message, 0, 0, static_cast<CursorHandler>(handler)};
}

// The root of everything that has a message map.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the first entry that matches, searching this class's table and then
    // its bases'. Returns false when no table has an entry for the message.
    bool DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    virtual const MessageMap* GetMessageMap() const { return &messageMap; }
    static const MessageMap messageMap;
};
