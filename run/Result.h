// The run code reports failure to the dialog as values, with the shared outcome type.
#pragma once

#include "common/Outcome.h"

namespace run {
template <class T>
using Result = common::Outcome<T>;
using common::Failure;
}  // namespace run
