// What a person does to the settings before Start Analysis, as data: radio
// clicks and typed fields in order; applied in the dialog, and turned into
// the settings value the dialog then holds.
#pragma once

#include <vector>

#include "FrontEnd.h"
#include "settings/Settings.h"

namespace runstest {

struct Step {
    int radio = 0;  // a radio button to click first, or 0
    std::vector<FieldText> edits;
};
using Steps = std::vector<Step>;

// Applies the steps; a mode's radio waits until that mode's fields are enabled.
void apply(const FrontEnd& app, const Steps& steps, driver::Where where = driver::Where::current());

// Every edit back to its default (through each mode, as its fields are only
// enabled there), then LRU, Unified and Set Associative.
void resetToDefaults(const FrontEnd& app, driver::Where where = driver::Where::current());

// The defaults changed by the steps. Edits must hold integers.
settings::Settings settingsAfter(const Steps& steps);

}  // namespace runstest
