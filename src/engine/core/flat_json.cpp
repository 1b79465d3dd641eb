#include "engine/core/flat_json.hpp"

#include "engine/core/utf8.hpp"

namespace engine {
namespace {

using Json = nlohmann::json;

// Deeper than this the body is no reply of ours: parsing stops there, at no cost in memory.
constexpr std::size_t max_depth = 32;

// Builds the flat object from the parser's events: only the top level's scalar members.
class FlatReader final : public nlohmann::json_sax<Json> {
 public:
  explicit FlatReader(const FieldLimit& limit) : limit_(limit) {}

  Json take() { return ok_ && seen_object_ ? std::move(object_) : Json(Json::value_t::discarded); }

  bool null() override { return keep(nullptr); }
  bool boolean(bool value) override { return keep(value); }
  bool number_integer(number_integer_t value) override { return keep(value); }
  bool number_unsigned(number_unsigned_t value) override { return keep(value); }
  bool number_float(number_float_t value, const string_t&) override { return keep(value); }
  bool string(string_t& value) override {
    if (depth_ != 1 || !text_limit_) return top_level_allowed();
    return keep(cut_to_chars(std::move(value), *text_limit_));
  }
  bool binary(binary_t&) override { return top_level_allowed(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      key_ = name;
      text_limit_ = limit_(key_);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    ok_ = false;
    return false;
  }

 private:
  // A scalar at the top level is no object; inside a nested value it is skipped.
  bool top_level_allowed() {
    if (depth_ == 0) ok_ = false;
    return ok_;
  }
  template <class Value>
  bool keep(Value&& value) {
    if (depth_ == 1 && text_limit_) object_[key_] = std::forward<Value>(value);
    return top_level_allowed();
  }
  bool open(bool object) {
    if (depth_ == 0) {
      if (!object) ok_ = false;
      seen_object_ = object;
    }
    if (++depth_ > max_depth) ok_ = false;
    return ok_;
  }
  bool close() {
    --depth_;
    return true;
  }

  const FieldLimit& limit_;
  Json object_ = Json::object();
  std::string key_;
  std::optional<std::size_t> text_limit_;  // of the member being read; none: dropped
  std::size_t depth_ = 0;
  bool ok_ = true, seen_object_ = false;
};

}  // namespace

Json read_flat_json(std::string_view body, const FieldLimit& limit) {
  FlatReader reader(limit);
  const bool parsed = Json::sax_parse(body, &reader, Json::input_format_t::json, true);
  return parsed ? reader.take() : Json(Json::value_t::discarded);
}

}  // namespace engine
