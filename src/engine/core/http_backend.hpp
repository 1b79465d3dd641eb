#pragma once
// What the two HTTP clients share (http_curl.cpp on the desktop, http_fetch.cpp in the
// browser): their messages and the queue of events that poll() hands over.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/http.hpp"

namespace engine::http_backend {

std::string over_limit(std::int64_t max_bytes);
std::string seconds_text(std::chrono::milliseconds time);

// Adds the event to those not yet polled. One pending progress report per download is
// enough: a newer one replaces it.
void queue_event(std::vector<HttpEvent>& events, HttpEvent event);

}  // namespace engine::http_backend
