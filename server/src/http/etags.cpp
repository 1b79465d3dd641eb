/*
 * A tag depends on the bytes alone, so equal content keeps its tag across restarts; its quotes are
 * part of the string compared.
 */
#include "http/etags.hpp"

#include <sstream>

#include "engine/core/md5.hpp"

namespace pellomira::server {

std::string etag_of(std::string_view body) { return "\"" + engine::md5_hex(body).substr(0, 20) + "\""; }

bool tag_matches(const std::string& header, const std::string& etag) {
  std::stringstream list(header);
  std::string tag;
  while (std::getline(list, tag, ',')) {
    auto first = tag.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    tag = tag.substr(first, tag.find_last_not_of(" \t") + 1 - first);
    // Weak comparison: the prefix is dropped, so W/"ab" matches "ab".
    if (tag.starts_with("W/")) tag = tag.substr(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

}  // namespace pellomira::server
