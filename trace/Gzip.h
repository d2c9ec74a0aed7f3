// Input compressed with gzip, inflated as it streams (zlib). Members written one after another,
// as `gzip -c a b` or `cat a.gz b.gz` make them, read as one stream.
#pragma once

#include "trace/Conversion.h"

#include <cstddef>
#include <memory>
#include <string>

namespace trace {

// True when data begins as a gzip stream does.
bool isGzip(const unsigned char* data, std::size_t size);

// Inflates compressed; a damaged or cut stream ends the input with readFailed() and a sentence
// in failure() that names `name`.
std::unique_ptr<ByteSource> gzipSource(std::unique_ptr<ByteSource> compressed, const std::string& name);

}  // namespace trace
