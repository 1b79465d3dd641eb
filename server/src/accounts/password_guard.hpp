// What a password check must pass before its hash is computed, so that guessing stays
// slow however the guesses are sent:
// - an attempt is announced before it starts, to the throttles of the user id from that
//   client address (5 failures free), the client address whatever it asks (20), and the
//   user id from every address together (20), so that neither a burst from one address
//   nor a spread over many gets more checks than they allow;
// - the addresses an account last logged in from skip the count over every address, so
//   that its owner still gets in while strangers are guessing;
// - at most one check of an account runs at a time in this process; the others wait for it.
// The counts and the known addresses are kept in the limit store, shared by every server
// process when they share a database.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "accounts/login_throttle.hpp"

namespace pellomira::server {

class PasswordGuard {
 public:
  explicit PasswordGuard(LimitStore& store)
      : store_(store),
        pair_throttle_(store, "pair", 5),
        address_throttle_(store, "address", 20),
        account_throttle_(store, "account", 20) {}

  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    // An attempt neither succeeded nor failed (the check never ran) is dropped.
    ~Attempt();
    // Seconds the client must wait first; 0 when the check may run.
    long wait() const { return wait_; }
    // The wait is for other attempts under way, not for failures.
    bool crowded() const { return crowded_; }
    void succeeded();
    void failed();

   private:
    friend class PasswordGuard;
    Attempt(PasswordGuard* guard, std::string player, std::string client, LoginThrottle::Start start = {})
        : guard_(guard),
          player_(std::move(player)),
          client_(std::move(client)),
          wait_(start.wait),
          crowded_(start.crowded) {}
    void drop();
    PasswordGuard* guard_;
    std::string player_;
    std::string client_;
    long wait_;
    bool crowded_;
    bool counted_over_all_addresses_ = false;
    bool settled_ = false;
  };

  // Holds the account's one check in progress.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : guard_(other.guard_), player_(std::move(other.player_)) { other.guard_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class PasswordGuard;
    Turn(PasswordGuard* guard, std::string player) : guard_(guard), player_(std::move(player)) {}
    PasswordGuard* guard_;
    std::string player_;
  };

  Attempt begin(const std::string& player, const std::string& client);
  // Waits until no other check of `player` runs.
  Turn take_turn(const std::string& player);

  // For requests that check no password but whose failures count all the same (a recovery
  // for the wrong address): the wait of `key` and of `client`, and a failure of both.
  long waiting(const std::string& key, const std::string& client);
  void failed(const std::string& key, const std::string& client);

 private:
  static std::string pair_key(const std::string& player, const std::string& client) {
    return "login " + player + " from " + client;
  }
  LimitStore& store_;
  LoginThrottle pair_throttle_;
  LoginThrottle address_throttle_;
  LoginThrottle account_throttle_;

  struct Running {
    std::mutex check;
    int holders = 0;
  };
  std::mutex running_mutex_;
  std::unordered_map<std::string, std::unique_ptr<Running>> running_;
};

}  // namespace pellomira::server
