// For tests: the way taken where the system has no unnamed temporary files (O_TMPFILE), chosen
// on purpose, so that it can be tried on a system that has them.
#pragma once

namespace files::posix {

// While set, OutputFile::open makes named temporary files <output>.<random>.part.
void preferNamedTemporaries(bool named);

}  // namespace files::posix
