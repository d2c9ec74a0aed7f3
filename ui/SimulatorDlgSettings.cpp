// The radio buttons: each sets its token; the three associativity buttons then
// enable the fields that the chosen mode uses.
#include "ui/SimulatorDlg.h"

#include <iterator>

#include "res/resource.h"

namespace {

// Turns radio button clicks into tokens kept in the dialog's string members, and enables just the
// labels and edits that the chosen associativity uses. A table pairs each switchable field with
// its two controls, and a compile-time check ties its order to the settings' own list. The
// associativity handlers go through ChooseAssociativity, which stores the token and then walks the
// table; the replacement and contents handlers only store a token.
struct FieldControls {
    settings::Field field;
    int labelId;
    int editId;
};

// The label and edit of each field that the mode switches, in switching order.
constexpr FieldControls fieldControls[] = {
    {settings::Field::Log2LineSize, IDC_LABEL_LOG2_LINE_SIZE, IDC_LOG2_LINE_SIZE},
    {settings::Field::Log2MinLineSize, IDC_LABEL_LOG2_MIN_LINE_SIZE, IDC_LOG2_MIN_LINE_SIZE},
    {settings::Field::Log2MaxLineSize, IDC_LABEL_LOG2_MAX_LINE_SIZE, IDC_LOG2_MAX_LINE_SIZE},
    {settings::Field::Log2CacheSize, IDC_LABEL_LOG2_CACHE_SIZE, IDC_LOG2_CACHE_SIZE},
    {settings::Field::CacheSizeInterval, IDC_LABEL_CACHE_SIZE_INTERVAL, IDC_CACHE_SIZE_INTERVAL},
    {settings::Field::MaxCacheSize, IDC_LABEL_MAX_CACHE_SIZE, IDC_MAX_CACHE_SIZE},
    {settings::Field::Log2MinSets, IDC_LABEL_LOG2_MIN_SETS, IDC_LOG2_MIN_SETS},
    {settings::Field::Log2MaxSets, IDC_LABEL_LOG2_MAX_SETS, IDC_LOG2_MAX_SETS},
    {settings::Field::Log2MaxAssoc, IDC_LABEL_LOG2_MAX_ASSOC, IDC_LOG2_MAX_ASSOC},
};

// The sizes are compared first, so the loop cannot index past a shorter table. A missing, extra or
// swapped row gives false and stops the build.
constexpr bool inSwitchingOrder() {
    if (std::size(fieldControls) != settings::switchedFields.size()) return false;
    for (std::size_t i = 0; i < settings::switchedFields.size(); ++i) {
        if (fieldControls[i].field != settings::switchedFields[i]) return false;
    }
    return true;
}
static_assert(inSwitchingOrder(), "the controls must follow the settings' switching order");

}  // namespace

// The mode rules stay in settings::usesField; the controls are reached by id, so the dialog window
// must already exist.
void CSimulatorDlg::EnableFieldsFor(settings::Associativity mode) {
    // Every label first, then every edit, each set whatever its state was.
    for (const FieldControls& c : fieldControls) {
        GetDlgItem(c.labelId)->EnableWindow(settings::usesField(mode, c.field));
    }
    for (const FieldControls& c : fieldControls) {
        // Disabling an edit keeps its text, so a number typed for one mode is still there when the
        // user returns to it.
        GetDlgItem(c.editId)->EnableWindow(settings::usesField(mode, c.field));
    }
}

void CSimulatorDlg::ChooseAssociativity(settings::Associativity mode) {
    m_associativity = settings::tokenOf(mode);
    EnableFieldsFor(mode);
}

void CSimulatorDlg::OnDirectMapped() { ChooseAssociativity(settings::Associativity::DirectMapped); }
void CSimulatorDlg::OnSetAssociative() { ChooseAssociativity(settings::Associativity::SetAssociative); }
void CSimulatorDlg::OnFullyAssociative() { ChooseAssociativity(settings::Associativity::FullyAssociative); }

// Written straight to the member without UpdateData, so a click does not transfer or validate
// half-typed numbers.
void CSimulatorDlg::OnReplacementLru() { m_replacement = "lru"; }
void CSimulatorDlg::OnReplacementOpt() { m_replacement = "opt"; }

void CSimulatorDlg::OnContentsInstruction() { m_traceContents = "i"; }
void CSimulatorDlg::OnContentsData() { m_traceContents = "d"; }
void CSimulatorDlg::OnContentsUnified() { m_traceContents = "u"; }
