#pragma once
// Entity tags named by content: a client that holds a file asks with If-None-Match and
// gets 304 while the file is unchanged.
#include <string>
#include <string_view>

namespace pellomira::server {

// A strong tag of the bytes ("\"20 hex digits\"").
std::string etag_of(std::string_view body);

// If-None-Match holds "*" or a list of tags, each possibly weak ("W/").
bool tag_matches(const std::string& header, const std::string& etag);

}  // namespace pellomira::server
