// A value or an error text: the one way failures travel inside the backend.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace ordvane {

// Thrown by command bodies; the dispatcher turns it into the call's rejection text.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure f) : v_(std::in_place_index<1>, std::move(f.text)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const std::string& error() const { return std::get<1>(v_); }
  // The value, or the error thrown as a CommandError.
  T take() && {
    if (!ok()) throw CommandError(error());
    return std::get<0>(std::move(v_));
  }

 private:
  std::variant<T, std::string> v_;
};

template <>
class Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure f) : err_(std::move(f.text)) {}
  bool ok() const { return !err_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *err_; }
  void take() && {
    if (err_) throw CommandError(*err_);
  }

 private:
  std::optional<std::string> err_;
};

}  // namespace ordvane
