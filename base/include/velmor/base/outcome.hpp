// A value or the sentence that says why there is none: the result of the
// host's steps whose failures reach the page as their text (the update
// steps, the file service's reads and writes).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace velmor {

template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string error;  ///< set exactly when there is no value

  static Outcome success(T v) { return {std::move(v), {}}; }
  static Outcome failure(std::string text) { return {std::nullopt, std::move(text)}; }
  bool ok() const { return value.has_value(); }
};

}  // namespace velmor
