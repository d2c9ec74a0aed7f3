// A value or the plain sentence that says why there is none: how the portable
// run code reports failure to the dialog without exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace run {

template <class T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value), {}); }
    static Result failure(std::string message) { return Result(std::nullopt, std::move(message)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return *value_; }
    // Empty when ok().
    const std::string& message() const { return message_; }

private:
    Result(std::optional<T> value, std::string message)
        : value_(std::move(value)), message_(std::move(message)) {}

    std::optional<T> value_;
    std::string message_;
};

}  // namespace run
