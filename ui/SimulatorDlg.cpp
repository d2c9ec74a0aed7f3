// The main dialog's life: construction, the message map, initialisation, the
// data exchange of the ten integer settings and Exit.
#include "ui/SimulatorDlg.h"

#include "res/resource.h"
#include "settings/Defaults.h"

const MessageEntry CSimulatorDlg::messageEntries[] = {
    OnMessage(WM_SYSCOMMAND, &CSimulatorDlg::OnSysCommand),
    OnMessage(WM_PAINT, &CSimulatorDlg::OnPaint),
    OnMessage(WM_QUERYDRAGICON, &CSimulatorDlg::OnQueryDragIcon),
    OnClicked(IDC_DIRECT_MAPPED, &CSimulatorDlg::OnDirectMapped),
    OnClicked(IDC_FULLY_ASSOCIATIVE, &CSimulatorDlg::OnFullyAssociative),
    OnClicked(IDC_SET_ASSOCIATIVE, &CSimulatorDlg::OnSetAssociative),
    OnClicked(IDC_REPLACEMENT_LRU, &CSimulatorDlg::OnReplacementLru),
    OnClicked(IDC_REPLACEMENT_OPT, &CSimulatorDlg::OnReplacementOpt),
    OnClicked(IDC_CONTENTS_DATA, &CSimulatorDlg::OnContentsData),
    OnClicked(IDC_CONTENTS_INSTRUCTION, &CSimulatorDlg::OnContentsInstruction),
    OnClicked(IDC_CONTENTS_UNIFIED, &CSimulatorDlg::OnContentsUnified),
    OnClicked(IDC_START_ANALYSIS, &CSimulatorDlg::OnStartAnalysis),
    OnClicked(IDC_VIEW_RESULTS, &CSimulatorDlg::OnViewResults),
    OnClicked(IDC_ABORT_ANALYSIS, &CSimulatorDlg::OnAbortAnalysis),
    OnMessage(WM_TIMER, &CSimulatorDlg::OnTimer),
    OnClicked(IDC_LOAD_TRACE, &CSimulatorDlg::OnLoadTrace),
};
const MessageMap CSimulatorDlg::messageMap{&CDialog::messageMap, messageEntries};

CSimulatorDlg::CSimulatorDlg(CWnd* pParent) : CDialog(IDD_MAIN, pParent) {
    // The settings keep their empty and zero values until OnInitDialog sets
    // the defaults.
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    m_fileDialog = std::make_unique<CFileDialog>(TRUE, "trc", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                                                 "ARM Trace Files (*.trc)|*.trc|All Files (*.*)|*.*||");
    m_traceFile.reset();
}

// Releases the Open dialog; closes no file, stops no timer and ends no process.
CSimulatorDlg::~CSimulatorDlg() = default;

void CSimulatorDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_LOG2_MIN_LINE_SIZE, m_log2MinLineSize);
    DDX_Text(pDX, IDC_LOG2_MAX_LINE_SIZE, m_log2MaxLineSize);
    DDX_Text(pDX, IDC_LOG2_CACHE_SIZE, m_log2CacheSize);
    DDX_Text(pDX, IDC_CACHE_SIZE_INTERVAL, m_cacheSizeInterval);
    DDX_Text(pDX, IDC_MAX_CACHE_SIZE, m_maxCacheSize);
    DDX_Text(pDX, IDC_LOG2_MIN_SETS, m_log2MinSets);
    DDX_Text(pDX, IDC_LOG2_MAX_SETS, m_log2MaxSets);
    DDX_Text(pDX, IDC_LOG2_MAX_ASSOC, m_log2MaxAssoc);
    DDX_Text(pDX, IDC_LOG2_LINE_SIZE, m_log2LineSize);
    DDX_Text(pDX, IDC_MAX_TRACE_LENGTH, m_maxTraceLength);
}

BOOL CSimulatorDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // The About entry at the foot of the system menu, unless its text is missing.
    CMenu* pSysMenu = GetSystemMenu(FALSE);
    CString aboutMenu;
    aboutMenu.LoadString(IDS_ABOUTBOX);
    if (pSysMenu != nullptr && !aboutMenu.IsEmpty()) {
        pSysMenu->AppendMenu(MF_SEPARATOR, 0, nullptr);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu);
    }

    // The one 32-by-32 icon serves both sizes.
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    // The defaults; the enabling of the set-associative fields and the three
    // run buttons disabled; the fields into the edits; the check marks that
    // match the tokens.
    ApplySettings(settings::defaultSettings());
    EnableFieldsFor(settings::Associativity::SetAssociative);
    GetDlgItem(IDC_START_ANALYSIS)->EnableWindow(FALSE);
    GetDlgItem(IDC_ABORT_ANALYSIS)->EnableWindow(FALSE);
    GetDlgItem(IDC_VIEW_RESULTS)->EnableWindow(FALSE);
    UpdateData(FALSE);
    CheckRadioButton(IDC_REPLACEMENT_LRU, IDC_REPLACEMENT_OPT, IDC_REPLACEMENT_LRU);
    CheckRadioButton(IDC_DIRECT_MAPPED, IDC_FULLY_ASSOCIATIVE, IDC_SET_ASSOCIATIVE);
    CheckRadioButton(IDC_CONTENTS_INSTRUCTION, IDC_CONTENTS_UNIFIED, IDC_CONTENTS_UNIFIED);

    m_timerId = 0;
    return TRUE;  // the focus goes to Exit, the first control with a tab stop
}

// Exit: the ten integers are transferred first; a refused edit keeps the dialog open.
void CSimulatorDlg::OnOK() { CDialog::OnOK(); }

void CSimulatorDlg::ApplySettings(const settings::Settings& s) {
    m_associativity = s.associativity.c_str();
    m_replacement = s.replacement.c_str();
    m_traceContents = s.traceContents.c_str();
    m_log2MinLineSize = s.log2MinLineSize;
    m_log2MaxLineSize = s.log2MaxLineSize;
    m_log2CacheSize = s.log2CacheSize;
    m_cacheSizeInterval = s.cacheSizeInterval;
    m_maxCacheSize = s.maxCacheSize;
    m_log2MinSets = s.log2MinSets;
    m_log2MaxSets = s.log2MaxSets;
    m_log2MaxAssoc = s.log2MaxAssoc;
    m_log2LineSize = s.log2LineSize;
    m_maxTraceLength = s.maxTraceLength;
}

settings::Settings CSimulatorDlg::CurrentSettings() const {
    settings::Settings s;
    s.associativity = m_associativity.str();
    s.replacement = m_replacement.str();
    s.traceContents = m_traceContents.str();
    s.log2MinLineSize = m_log2MinLineSize;
    s.log2MaxLineSize = m_log2MaxLineSize;
    s.log2CacheSize = m_log2CacheSize;
    s.cacheSizeInterval = m_cacheSizeInterval;
    s.maxCacheSize = m_maxCacheSize;
    s.log2MinSets = m_log2MinSets;
    s.log2MaxSets = m_log2MaxSets;
    s.log2MaxAssoc = m_log2MaxAssoc;
    s.log2LineSize = m_log2LineSize;
    s.maxTraceLength = m_maxTraceLength;
    return s;
}
