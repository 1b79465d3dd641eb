/*
 * Sends requests to the game server and turns the HTTP events that come back into outcomes a
 * screen can act on. ServerExchange::send checks may_send, then keeps the address, the POST and
 * the reader, so that take can repeat the request without its caller. The id of the request in
 * flight links the two: take ignores events with another id, and 0 means that nothing is awaited.
 */
#include "game/server_exchange.hpp"

#include <cctype>

#include "engine/core/log.hpp"
#include "engine/core/utf8.hpp"
#include "engine/engine.hpp"
#include "game/game.hpp"

namespace online {
namespace {

// The server's text as it may be shown: printable, and short enough for a toast.
std::string printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    // Bytes from 0x80 up stay, so UTF-8 text survives; as plain signed chars they would be
    // negative and fail the first test.
    if (c >= 0x20 && c != 0x7f) shown.push_back(static_cast<char>(c));
    if (shown.size() > max_explanation_chars + 3) break;  // enough to cut at a character's end
  }
  return engine::cut_to_bytes(std::move(shown), max_explanation_chars);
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
  const char last = explanation.back();
  // "Try later" becomes "An error occurred: Try later.", while "Try later!" keeps its own mark.
  return "An error occurred: " + explanation + (last == '.' || last == '!' || last == '?' ? "" : ".");
}

bool may_send(const game::Paths& paths, const ServerRequest& request) {
  if (!request.carries_secret() || paths.plain_http_allowed || paths.server.starts_with("https://") ||
      engine::is_loopback_address(paths.server))
    return true;
  engine::log_line("server: " + engine::url_for_log(paths.server + request.path) + " not sent: it carries " +
                   (request.carries_password ? "the password" : "the session token") +
                   ", and the server is not on this machine and not reached through https:// "
                   "(--allow-plain-http would allow it)");
  return false;
}

int start_request(game::Game& game, const ServerRequest& request, engine::ReplyReader reader) {
  const std::string address = game.paths.server + request.path;
  if (!request.post) return game.engine.http().get(address, std::move(reader));
  return game.engine.http().post(address, post_of(request, game.profile.session), std::move(reader));
}

bool send_and_forget(game::Game& game, const ServerRequest& request) {
  if (!may_send(game.paths, request)) return false;
  start_request(game, request, [](std::string_view) { return std::any(); });
  return true;
}

bool ServerExchange::send(game::Game& game, ServerRequest request, engine::ReplyReader reader) {
  // Cleared before the check, so that a refused send also leaves nothing waiting.
  id_ = 0;
  reader_ = std::move(reader);
  if (!may_send(game.paths, request)) return false;
  address_ = game.paths.server + request.path;
  // start chooses POST or GET by whether post_ holds a value; one left from the previous request
  // would turn a GET into a POST.
  post_.reset();
  if (request.post) post_ = post_of(request, game.profile.session);
  resends_ = 0;
  id_ = start(game.engine);
  return true;
}

int ServerExchange::start(engine::Engine& engine) {
  return post_ ? engine.http().post(address_, *post_, reader_) : engine.http().get(address_, reader_);
}

ExchangeOutcome ServerExchange::take(engine::Engine& engine, const engine::HttpEvent& event) {
  if (id_ == 0 || event.id != id_ || event.kind == engine::HttpEvent::progress) return {};
  id_ = 0;
  if (event.kind == engine::HttpEvent::failed) {
    if (event.certificate_refused) return failure("The server's certificate could not be verified.");
    if (!event.redirect_refused.empty()) {
      return failure("The server sent the game on to another server, " + printable(event.redirect_refused) +
                     ", which it does not follow.");
    }
    // Nothing came back at all: no network, or no server there.
    const bool unreached = event.status == 0 && event.bytes_received == 0;
    // A reply that broke off after its status or some bytes gets the general message, but still
    // counts as lost.
    ExchangeOutcome lost = failure(unreached ? unreachable_message : error_message);
    lost.lost = true;
    return lost;
  }
  // The cast gives null when the event holds no Json; the discarded value then fails is_object, as
  // an array or a bare number does, and is handled as no JSON.
  const Json* read = std::any_cast<Json>(&event.content);
  Json reply = read ? *read : Json(Json::value_t::discarded);
  const bool success = event.status >= 200 && event.status < 300;
  if (reply.is_object()) {
    // Our server explains its refusals and failures in a JSON object whatever the status.
    if (success) return ExchangeOutcome{ExchangeOutcome::answered, std::move(reply), {}, event.status};
    engine::log_line("server: HTTP " + std::to_string(event.status) + " " + engine::url_for_log(address_));
    // A refusal that concerns the player (log in again, a banned account) is told in the
    // server's own words.
    const std::string explanation = printable(reply_error(reply));
    // A 403 with "Account closed" is shown as just that, a 500 with "Disk full" as "An error
    // occurred: Disk full."
    const bool own_words = (event.status == 401 || event.status == 403) && !explanation.empty();
    ExchangeOutcome outcome = failure(own_words ? explanation : error_message_for(reply));
    outcome.reply = std::move(reply);
    outcome.status = event.status;
    return outcome;
  }
  if (!success) {
    // A proxy's error page, say: sending it again would only get the same.
    engine::log_line("server: HTTP " + std::to_string(event.status) + " without JSON for " +
                     engine::url_for_log(address_));
    // The status goes along so that session_ended holds for a 401 without JSON too.
    ExchangeOutcome outcome = failure(event.status == 401 ? "Please log in again." : error_message);
    outcome.status = event.status;
    return outcome;
  }
  // With max_resends at 3, the first three successful replies without a JSON object each start a
  // new send and the fourth ends here, four sends in all.
  if (resends_ >= max_resends) {
    engine::log_line("server: no JSON after " + std::to_string(max_resends) + " re-sends of " +
                     engine::url_for_log(address_));
    return failure(error_message);
  }
  ++resends_;
  id_ = start(engine);
  return ExchangeOutcome{ExchangeOutcome::resent, {}, {}, 0};
}

}  // namespace online
