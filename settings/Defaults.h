// The settings a fresh dialog starts with: set associative, LRU, a unified trace,
// and the ranges of a first experiment.
#pragma once

#include "settings/Settings.h"

namespace settings {

Settings defaultSettings();

}  // namespace settings
