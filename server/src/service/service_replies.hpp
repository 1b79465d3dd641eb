// What the game service's requests share: the time, numbers read from the database and
// the shape of a refusal.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace pellomira::server {

inline std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::int64_t as_number(const std::optional<std::string>& value) { return value ? std::stoll(*value) : 0; }

inline nlohmann::json refusal(const char* status_key, int status, const std::string& error) {
  return nlohmann::json{{status_key, status}, {"error", error}};
}

inline nlohmann::json refusal(int status, const std::string& error) { return refusal("return", status, error); }

}  // namespace pellomira::server
