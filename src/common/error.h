// Errors are values: an operation that can fail returns the exact message the user
// will read (a lower-case phrase without a final full stop). Nothing below the HTTP
// handlers and the command-line restore turns one into output.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ts {

struct error {
  std::string message;
};

// Success is the absence of an error.
using maybeError = std::optional<error>;

// A value or the error that stopped it from being made.
template <class T>
class outcome {
 public:
  outcome(T value) : state_(std::move(value)) {}
  outcome(error failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const error& err() const { return std::get<1>(state_); }

 private:
  std::variant<T, error> state_;
};

}  // namespace ts
