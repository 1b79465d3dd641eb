#include "online/server_exchange.hpp"

#include <cctype>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace online {
namespace {

constexpr std::size_t max_explanation_chars = 120;

// The server's text as it may be shown: printable, and short enough for a toast.
std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7f) shown.push_back(static_cast<char>(c));
    if (shown.size() >= max_explanation_chars) break;
  }
  // Do not leave a cut UTF-8 sequence at the end.
  while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
  if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80)) shown.pop_back();
  return shown;
}

ExchangeOutcome failure(std::string message) {
  ExchangeOutcome outcome;
  outcome.kind = ExchangeOutcome::failed;
  outcome.message = std::move(message);
  return outcome;
}

}  // namespace

std::string error_message_for(const Json& reply) {
  const std::string explanation = printable(reply_error(reply));
  if (explanation.empty()) return error_message;
  return "An error occurred: " + explanation + ".";
}

void ServerExchange::send(engine::Engine& engine, const std::string& server, std::string request) {
  server_ = server;
  request_ = std::move(request);
  resends_ = 0;
  id_ = engine.http().get(server_ + request_);
}

ExchangeOutcome ServerExchange::take(engine::Engine& engine, const engine::HttpEvent& event) {
  if (id_ == 0 || event.id != id_ || event.kind == engine::HttpEvent::progress) return {};
  id_ = 0;
  if (event.kind == engine::HttpEvent::failed) {
    if (event.certificate_refused) return failure("The server's certificate could not be verified.");
    return failure(error_message);
  }
  Json reply = Json::parse(event.body, nullptr, false);
  const bool success = event.status >= 200 && event.status < 300;
  if (reply.is_object()) {
    // Our server explains its refusals and failures in a JSON object whatever the status.
    if (success) return ExchangeOutcome{ExchangeOutcome::answered, std::move(reply), {}};
    engine::log_line("server: HTTP " + std::to_string(event.status) + " " + engine::url_for_log(server_ + request_));
    return failure(error_message_for(reply));
  }
  if (!success) {
    // A proxy's error page, say: sending it again would only get the same.
    engine::log_line("server: HTTP " + std::to_string(event.status) + " without JSON for " +
                     engine::url_for_log(server_ + request_));
    return failure(error_message);
  }
  if (resends_ >= max_resends) {
    engine::log_line("server: no JSON after " + std::to_string(max_resends) + " re-sends of " +
                     engine::url_for_log(server_ + request_));
    return failure(error_message);
  }
  ++resends_;
  id_ = engine.http().get(server_ + request_);
  return ExchangeOutcome{ExchangeOutcome::resent, {}, {}};
}

}  // namespace online
