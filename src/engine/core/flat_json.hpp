#pragma once
// The game server answers with one flat JSON object of numbers and texts. A reply is read
// into exactly that, keeping only the members the game knows and each text cut to what
// its field can hold, so that no reply, however large or deep a hostile server made it,
// becomes more than a few hundred short values. Meant to run on the HTTP worker thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// The most characters a member's text may keep, or nothing for a member that is dropped.
using FieldLimit = std::function<std::optional<std::size_t>(std::string_view key)>;

// The reply's object with the kept members (numbers, texts, true, false and null as they
// came; texts cut to their limit); nested objects and arrays are dropped. A body that is
// not a JSON object, or that nests deeper than any reply of ours, gives a discarded value
// (is_discarded()), as nlohmann::json::parse does for text that is not JSON.
nlohmann::json read_flat_json(std::string_view body, const FieldLimit& limit);

}  // namespace engine
