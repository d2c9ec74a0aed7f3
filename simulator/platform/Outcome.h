// The simulator's steps report failure as values, with the shared outcome type.
#pragma once

#include "common/Outcome.h"

namespace sim {
using common::Done;
using common::Failure;
using common::Outcome;
using common::Status;
using common::succeeded;
}  // namespace sim
