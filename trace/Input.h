// An input as the command-line tools take it: a file or standard input, inflated when it is
// gzip, and its format recognised from its first lines or checked against the one given.
#pragma once

#include "trace/Conversion.h"
#include "trace/Formats.h"

#include <memory>
#include <optional>
#include <string>

namespace trace {

struct PreparedInput {
    std::unique_ptr<ByteSource> source;  // null when the input cannot be used; message says why
    std::string message;
    bool gzip = false;
    Format format = Format::Trc;
    bool recognised = false;  // the format came from the first lines, not from the caller
};

// Looks at raw's first bytes: gzip or not, then the format. `name` is what messages call the input.
PreparedInput prepareInput(std::unique_ptr<ByteSource> raw, const std::string& name, std::optional<Format> from);

// The same for a path, "-" meaning standard input.
PreparedInput openInput(const std::string& path, std::optional<Format> from);

}  // namespace trace
