#pragma once
// What a step that may refuse answers: it goes ahead (with its value, when it has one), or
// it refuses with the reason, a sentence for whoever must act on it (the player, a chart
// author). A refusal is an answer the caller must look at, hence [[nodiscard]]; a fault of
// the program itself is an exception instead.
//
//   engine::Checked<> check_music(...);              // goes ahead, or refuses
//   engine::Checked<Song> read_song(...);            // a song, or why there is none
//   if (auto checked = check_music(...); !checked) show(checked.reason());
//   return engine::refuse("The music file " + music + " is missing.");
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

// A refusal on its way into a Checked of any type.
struct Refused {
  std::string reason;
};
inline Refused refuse(std::string reason) { return Refused{std::move(reason)}; }

template <class T = std::monostate>
class [[nodiscard]] Checked {
 public:
  // Goes ahead (a step without a value).
  Checked() requires std::is_same_v<T, std::monostate> : value_(std::in_place) {}
  Checked(T value) : value_(std::move(value)) {}
  Checked(Refused refused) : reason_(std::move(refused.reason)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Why it refused; empty when it went ahead.
  const std::string& reason() const { return reason_; }

  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  std::string reason_;
};

}  // namespace engine
