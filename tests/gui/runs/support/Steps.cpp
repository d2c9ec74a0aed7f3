// The controls of the settings and the settings they stand for.
#include "Steps.h"

#include <string>

#include "res/resource.h"
#include "settings/Defaults.h"
#include "settings/IntegerText.h"

namespace runstest {

namespace {

using Member = std::int32_t settings::Settings::*;
using Token = std::string settings::Settings::*;

// Two tables tie control ids to members of the settings, and Steps are played in two ways. apply()
// performs them in the dialog, while settingsAfter() performs them on a default settings value
// through the tables, which gives a test the value to expect. resetToDefaults() builds its own
// steps from the edit table and passes them to apply().
struct Edit {
    int id;
    Member member;
    int mode;  // a mode whose radio enables the edit
};
// Each edit has one row, so resetToDefaults() types it once, under the mode named here, even if
// other modes enable it too.
const Edit kEdits[] = {
    {IDC_LOG2_MIN_LINE_SIZE, &settings::Settings::log2MinLineSize, IDC_DIRECT_MAPPED},
    {IDC_LOG2_MAX_LINE_SIZE, &settings::Settings::log2MaxLineSize, IDC_DIRECT_MAPPED},
    {IDC_LOG2_CACHE_SIZE, &settings::Settings::log2CacheSize, IDC_DIRECT_MAPPED},
    {IDC_CACHE_SIZE_INTERVAL, &settings::Settings::cacheSizeInterval, IDC_FULLY_ASSOCIATIVE},
    {IDC_MAX_CACHE_SIZE, &settings::Settings::maxCacheSize, IDC_FULLY_ASSOCIATIVE},
    {IDC_LOG2_MIN_SETS, &settings::Settings::log2MinSets, IDC_SET_ASSOCIATIVE},
    {IDC_LOG2_MAX_SETS, &settings::Settings::log2MaxSets, IDC_SET_ASSOCIATIVE},
    {IDC_LOG2_MAX_ASSOC, &settings::Settings::log2MaxAssoc, IDC_SET_ASSOCIATIVE},
    {IDC_LOG2_LINE_SIZE, &settings::Settings::log2LineSize, IDC_SET_ASSOCIATIVE},
    {IDC_MAX_TRACE_LENGTH, &settings::Settings::maxTraceLength, IDC_SET_ASSOCIATIVE},
};

// Radios of one group share a member, so a later click in a group replaces the earlier choice.
struct Radio {
    int id;
    Token token;
    const char* value;
};
const Radio kRadios[] = {
    {IDC_REPLACEMENT_LRU, &settings::Settings::replacement, "lru"},
    {IDC_REPLACEMENT_OPT, &settings::Settings::replacement, "opt"},
    {IDC_DIRECT_MAPPED, &settings::Settings::associativity, "dm"},
    {IDC_SET_ASSOCIATIVE, &settings::Settings::associativity, "sa"},
    {IDC_FULLY_ASSOCIATIVE, &settings::Settings::associativity, "fa"},
    {IDC_CONTENTS_INSTRUCTION, &settings::Settings::traceContents, "i"},
    {IDC_CONTENTS_DATA, &settings::Settings::traceContents, "d"},
    {IDC_CONTENTS_UNIFIED, &settings::Settings::traceContents, "u"},
};

bool isMode(int radio) {
    return radio == IDC_DIRECT_MAPPED || radio == IDC_SET_ASSOCIATIVE || radio == IDC_FULLY_ASSOCIATIVE;
}

}  // namespace

void apply(const FrontEnd& app, const Steps& steps, driver::Where where) {
    for (const Step& step : steps) {
        // A mode's radio decides which edits are enabled, so it needs the wait in chooseMode()
        // before the typing below; the other radios are only clicked.
        if (isMode(step.radio)) app.chooseMode(step.radio, where);
        else if (step.radio != 0) app.dialog.click(step.radio, where);
        app.set(step.edits, where);
    }
}

void resetToDefaults(const FrontEnd& app, driver::Where where) {
    const settings::Settings defaults = settings::defaultSettings();
    Steps steps;
    // Set Associative comes last because the mode clicked last stays chosen.
    for (int mode : {IDC_DIRECT_MAPPED, IDC_FULLY_ASSOCIATIVE, IDC_SET_ASSOCIATIVE}) {
        Step step{mode, {}};
        for (const Edit& edit : kEdits)
            if (edit.mode == mode) step.edits.emplace_back(edit.id, std::to_string(defaults.*edit.member));
        steps.push_back(step);
    }
    steps.push_back(Step{IDC_REPLACEMENT_LRU, {}});
    steps.push_back(Step{IDC_CONTENTS_UNIFIED, {}});
    apply(app, steps, where);
}

settings::Settings settingsAfter(const Steps& steps) {
    // Starting from the defaults means the result matches the dialog only if that also held the
    // defaults before the steps were applied.
    settings::Settings s = settings::defaultSettings();
    for (const Step& step : steps) {
        for (const Radio& radio : kRadios)
            if (radio.id == step.radio) s.*radio.token = radio.value;
        // Edits are taken in order, so the last text for an id wins. A step with IDC_DIRECT_MAPPED
        // and "14" for IDC_LOG2_CACHE_SIZE gives associativity "dm" and log2CacheSize 14, with the
        // rest unchanged.
        for (const auto& [id, text] : step.edits)
            for (const Edit& edit : kEdits)
                if (edit.id == id) s.*edit.member = settings::parseInteger(text).value;
    }
    return s;
}

}  // namespace runstest
