#pragma once
// One request to the game server at a time, and what its replies mean: a reply that is
// not JSON is sent again (three times at most), every other way a request can end is
// either an answer (a JSON object) or a failure with a message for the player.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/http.hpp"
#include "online/server_api.hpp"

namespace engine {
class Engine;
}

namespace online {

// The message of a failed request whose reason the player cannot act on.
inline constexpr const char* error_message = "An error occurred.";

// "An error occurred." with the server's explanation when the reply holds one.
std::string error_message_for(const Json& reply);

// Why a request that would carry the password in the clear was not sent, for the player:
// "Your password was not sent: " or "Your record was not sent: " goes before it.
inline constexpr const char* plain_http_refusal =
    "the server is on another machine, so its address must start with https://.";

// Whether the request (a path and query of server_api.hpp) may go to the game's server:
// one that carries the player's password goes through plain http:// only to a server on
// this machine, unless the player allowed it for a network of their own. False with a
// log line when it may not.
bool may_send(const game::Paths& paths, std::string_view request);

struct ExchangeOutcome {
  enum Kind {
    not_ours,  // a reply to another request
    resent,    // the reply was not JSON: the same request went out again
    failed,    // no reply, or none that can be read: `message` tells the player
    answered,  // `reply` is the server's JSON object
  };
  Kind kind = not_ours;
  Json reply;
  std::string message;
};

class ServerExchange {
 public:
  static constexpr int max_resends = 3;

  // Sends the request (a path and query of server_api.hpp) to the game's server; a
  // request still waiting is forgotten. False, with nothing sent, when may_send refuses
  // it: the caller tells the player (plain_http_refusal).
  bool send(engine::Engine& engine, const game::Paths& paths, std::string request);
  bool waiting() const { return id_ != 0; }
  void forget() { id_ = 0; }

  // Reads an HTTP event that reached the screen.
  ExchangeOutcome take(engine::Engine& engine, const engine::HttpEvent& event);

 private:
  std::string server_, request_;
  int id_ = 0;
  int resends_ = 0;
};

}  // namespace online
