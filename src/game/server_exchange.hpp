#pragma once
// One request to the game server at a time, and what its replies mean: a reply that is
// not JSON is sent again (three times at most), every other way a request can end is
// either an answer (a JSON object) or a failure with a message for the player.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/http.hpp"
#include "game/server_api.hpp"

namespace engine {
class Engine;
}

namespace online {

// The message of a failed request whose reason the player cannot act on.
inline constexpr const char* error_message = "An error occurred.";
// No answer at all: no network (a phone offline, the web app started without it), or the
// server is down.
inline constexpr const char* unreachable_message =
    "This needs the game server, which cannot be reached. Please check your network connection.";

// "An error occurred." with the server's explanation when the reply holds one.
std::string error_message_for(const Json& reply);

// Why a request that would carry the password or the session token in the clear was not
// sent, for the player: "Your password was not sent: " or "Your play was not sent: " goes
// before it.
inline constexpr const char* plain_http_refusal =
    "the server is on another machine, so its address must start with https://.";

// Whether the request may go to the game's server: one that carries the player's password
// or session token goes through plain http:// only to a server on this machine, unless
// the player allowed it for a network of their own. False with a log line when it may not.
bool may_send(const game::Paths& paths, const ServerRequest& request);

// Starts the request (a GET, or a POST with the session token when it acts for the
// player) with the reader for its reply; the request's id. Check may_send first.
int start_request(game::Game& game, const ServerRequest& request, engine::ReplyReader reader);
// Sends the request and forgets it: its reply is dropped on the worker thread. False,
// with nothing sent, when may_send refuses it.
bool send_and_forget(game::Game& game, const ServerRequest& request);

struct ExchangeOutcome {
  enum Kind {
    not_ours,  // a reply to another request
    resent,    // the reply was not JSON: the same request went out again
    failed,    // no reply, or none that can be read: `message` tells the player
    answered,  // `reply` is the server's JSON object
  };
  Kind kind = not_ours;
  Json reply;  // also a refusal's, when the server explained it in JSON
  std::string message;
  long status = 0;    // the reply's HTTP status; 0 when none came
  bool lost = false;  // no reply came at all (no connection, a timeout): asking again may help
  // The server no longer knows the session (the token expired, or was ended elsewhere):
  // the player must log in again, and `message` says so in the server's words.
  bool session_ended() const { return kind == failed && status == 401; }
};

class ServerExchange {
 public:
  static constexpr int max_resends = 3;

  // Sends the request to the game's server, with the player's session token when it acts
  // for the player; a request still waiting is forgotten. False, with nothing sent, when
  // may_send refuses it: the caller tells the player (plain_http_refusal). The reader reads
  // the reply on the worker thread into the JSON the outcome holds.
  bool send(game::Game& game, ServerRequest request, engine::ReplyReader reader = read_reply);
  bool waiting() const { return id_ != 0; }
  void forget() { id_ = 0; }

  // Reads an HTTP event that reached the screen.
  ExchangeOutcome take(engine::Engine& engine, const engine::HttpEvent& event);

 private:
  int start(engine::Engine& engine);

  std::string address_;  // the server's and the request's
  std::optional<engine::HttpPost> post_;
  engine::ReplyReader reader_;
  int id_ = 0;
  int resends_ = 0;
};

}  // namespace online
