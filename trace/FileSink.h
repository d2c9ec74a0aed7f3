// A file that a conversion writes, as a ByteSink that can read back what it wrote and says in a
// sentence why it could not be created, written or closed.
#pragma once

#include "trace/Conversion.h"

#include <cstdio>
#include <string>

namespace trace {

class FileSink final : public ByteSink {
public:
    // Creates or truncates path; opened() tells whether that worked, and message() why not.
    // `what` names the file in messages ("binary trace").
    FileSink(const std::string& path, const std::string& what);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool opened() const { return file_ != nullptr; }
    bool write(const unsigned char* data, std::size_t size) override;

    // Closes the file; false, with message() saying why, when a write or the close failed.
    bool close();
    const std::string& message() const { return message_; }

private:
    std::string path_;
    std::string what_;
    std::FILE* file_ = nullptr;
    int writeError_ = 0;
    bool writeFailed_ = false;
    std::string message_;
};

}  // namespace trace
