#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace celqor {

// One human-readable error text. Commands have no error codes: the text is the interface.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

namespace detail {
// U is not a T (nor an error) but implicitly makes one.
template <class U, class T>
concept MakesValue = std::is_convertible_v<U&&, T> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
                     !std::is_same_v<std::remove_cvref_t<U>, Error>;
}  // namespace detail

// A value or one error text. Errors are values: nothing in the back end throws across a module
// boundary.
template <class T>
class [[nodiscard]] Result {
 public:
  // NOLINTNEXTLINE: implicit by design
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  // Also implicit from anything a T is implicitly made from (a Payload from its JSON text), and
  // from a result of such a value.
  template <detail::MakesValue<T> U>
  Result(U&& value)  // NOLINT: implicit by design
      : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <detail::MakesValue<T> U>
  Result(Result<U>&& other)  // NOLINT: implicit by design
      : data_(std::in_place_index<1>) {
    if (other) {
      data_.template emplace<0>(std::move(*other));
    } else {
      data_.template emplace<1>(std::move(other).take_error());
    }
  }

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(data_).message; }
  Error take_error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }
  Error take_error() && { return Error{std::move(error_)}; }

 private:
  std::string error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace celqor
