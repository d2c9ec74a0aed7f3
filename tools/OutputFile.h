// The converter's binary trace written through the shared output file (files/OutputFile.h), and
// the sentences that say why it could not be.
#pragma once

#include <string>

#include "files/OutputFile.h"
#include "trace/Conversion.h"

namespace tools {

// Hands the conversion's blocks to an open output file, keeping the first refusal.
class OutputSink final : public trace::ByteSink {
public:
    explicit OutputSink(files::OutputFile& file) : file_(file) {}
    bool write(const unsigned char* data, std::size_t size) override;
    const files::Problem& problem() const { return problem_; }

private:
    files::OutputFile& file_;
    files::Problem problem_;
};

// The sentences for an output that cannot be opened, written or put in place, each ending with
// what the user can do.
std::string cannotOpen(const std::string& output, const files::Problem& problem);
std::string cannotWrite(const std::string& output, const files::Problem& problem);
std::string cannotReplace(const std::string& output, const files::Problem& problem);
// The output is the input: refused before anything is written.
std::string outputIsInput(const std::string& output);

}  // namespace tools
