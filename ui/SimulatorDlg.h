// CSimulatorDlg: the main dialog. It holds the settings of an analysis, the
// current binary trace and the state of the newest run, and answers the
// controls through its message map.
#pragma once

#include <memory>

#include "framework/Afx.h"
#include "settings/Modes.h"
#include "settings/Settings.h"
#include "trace/Conversion.h"

class CSimulatorDlg : public CDialog {
public:
    explicit CSimulatorDlg(CWnd* pParent = nullptr);
    ~CSimulatorDlg() override;

    // The settings as the fields hold them (after the last transfer).
    settings::Settings CurrentSettings() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Window chrome
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // Settings
    void OnDirectMapped();
    void OnFullyAssociative();
    void OnSetAssociative();
    void OnReplacementLru();
    void OnReplacementOpt();
    void OnContentsData();
    void OnContentsInstruction();
    void OnContentsUnified();
    // Runs
    void OnStartAnalysis();
    void OnViewResults();
    void OnAbortAnalysis();
    void OnTimer(UINT_PTR nIDEvent);
    // Trace
    void OnLoadTrace();

    // Starts a program with the command line; with wait, waits for it and
    // returns its exit code. 100 when no exit code was fetched.
    DWORD RunProcess(LPCSTR commandLine, BOOL wait);

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageEntry messageEntries[];
    static const MessageMap messageMap;

private:
    // Sets the settings fields from a settings value.
    void ApplySettings(const settings::Settings& s);
    // Enables the labels and edits that the mode uses and disables the others.
    void EnableFieldsFor(settings::Associativity mode);
    // Sets the associativity token and switches the fields to match.
    void ChooseAssociativity(settings::Associativity mode);

    CString m_resultsPath;
    PROCESS_INFORMATION m_processInfo{};
    UINT m_timerId = 0;

    CString m_traceContents;
    CString m_replacement;
    CString m_associativity;
    int m_log2MinLineSize = 0;
    int m_log2MaxLineSize = 0;
    int m_log2CacheSize = 0;
    int m_cacheSizeInterval = 0;
    int m_maxCacheSize = 0;
    int m_log2MinSets = 0;
    int m_log2MaxSets = 0;
    int m_log2MaxAssoc = 0;
    int m_log2LineSize = 0;
    int m_maxTraceLength = 0;

    char m_binaryTracePath[MAX_PATH] = {};
    // The source of the load in progress; released when its conversion ends.
    std::unique_ptr<trace::ByteSource> m_traceFile;
    std::unique_ptr<CFileDialog> m_fileDialog;
    HICON m_hIcon = nullptr;
};
