// A value or the one plain sentence that says why there is none: how portable
// code (the simulator, the run checks) reports failure to its callers without
// exceptions.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace common {

struct Failure {
    std::string message;
};

template <class T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failure failure) : message_(std::move(failure.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    const std::string& message() const { return message_; }

private:
    std::optional<T> value_;
    std::string message_;
};

// For steps that produce nothing but may fail.
struct Done {};
using Status = Outcome<Done>;
inline Status succeeded() { return Done{}; }

}  // namespace common
