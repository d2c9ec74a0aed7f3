// The application object: start-up runs the main dialog, and the message
// filter sees every message of the program's modal loops.
#pragma once

#include "framework/Afx.h"

class CSimulatorApp : public CWinApp {
public:
    CSimulatorApp();

    // Runs the main dialog modally; FALSE ends the process when it closes.
    BOOL InitInstance() override;
    BOOL ProcessMessageFilter(int code, LPMSG pMsg) override;

protected:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;
};
