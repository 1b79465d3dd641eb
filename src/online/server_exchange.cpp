/*
 * Carries one server request from sending to its final outcome. send() stores the address and the
 * request text and starts an HTTP get whose body read_reply parses, and take() then turns each
 * event for that id into an outcome. id_ ties the two together: zero means nothing is awaited, so
 * an event for a forgotten or replaced request comes back as not_ours. The address and request are
 * kept because take() may issue the same get again.
 */
#include "online/server_exchange.hpp"

#include <cctype>

#include "engine/core/log.hpp"
#include "engine/engine.hpp"

namespace online {
namespace {

// The server's text as it may be shown: printable, and short enough for a toast.
std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    // Bytes from 0x80 up pass, so UTF-8 text survives; the unsigned type keeps them from comparing
    // as negative.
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

bool may_send(const game::Paths& paths, std::string_view request) {
  if (!carries_password(request) || paths.plain_http_allowed || paths.server.starts_with("https://") ||
      engine::is_loopback_address(paths.server))
    return true;
  engine::log_line("server: " + engine::url_for_log(paths.server + std::string(request)) +
                   " not sent: it carries the password, and the server is not on this machine and not "
                   "reached through https:// (--allow-plain-http would allow it)");
  return false;
}

bool ServerExchange::send(engine::Engine& engine, const game::Paths& paths, std::string request) {
  // Cleared before the check, so a refused request also drops the one that was waiting.
  id_ = 0;
  if (!may_send(paths, request)) return false;
  server_ = paths.server;
  request_ = std::move(request);
  resends_ = 0;
  id_ = engine.http().get(server_ + request_, read_reply);
  return true;
}

ExchangeOutcome ServerExchange::take(engine::Engine& engine, const engine::HttpEvent& event) {
  if (id_ == 0 || event.id != id_ || event.kind == engine::HttpEvent::progress) return {};
  // Cleared ahead of every outcome, so waiting() turns false unless the resend below sets a new
  // id; a progress event has already returned and leaves it alone.
  id_ = 0;
  if (event.kind == engine::HttpEvent::failed) {
    if (event.certificate_refused) return failure("The server's certificate could not be verified.");
    if (!event.redirect_refused.empty()) {
      return failure("The server sent the game on to another server, " + printable(event.redirect_refused) +
                     ", which it does not follow.");
    }
    return failure(error_message);
  }
  // The pointer form of any_cast gives null instead of throwing when the content holds no Json;
  // the discarded value then takes the same path as a body that is not an object.
  const Json* read = std::any_cast<Json>(&event.content);
  Json reply = read ? *read : Json(Json::value_t::discarded);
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
  // Tested before counting: with max_resends at 3, the first three unreadable replies are sent
  // again and the fourth fails, four requests in all.
  if (resends_ >= max_resends) {
    engine::log_line("server: no JSON after " + std::to_string(max_resends) + " re-sends of " +
                     engine::url_for_log(server_ + request_));
    return failure(error_message);
  }
  ++resends_;
  id_ = engine.http().get(server_ + request_, read_reply);
  return ExchangeOutcome{ExchangeOutcome::resent, {}, {}};
}

}  // namespace online
