/*
 * Counts password attempts in three throttles before the check runs and settles those counts
 * afterwards. begin gives an Attempt that holds its counts until it succeeds, fails or is
 * destroyed unsettled. take_turn is separate: its Turn holds a lock that lets one check of a
 * player run at a time. Both point back to the guard, which must outlive them.
 */
#include "accounts/password_guard.hpp"

#include <algorithm>

namespace pellomira::server {

PasswordGuard::Attempt::Attempt(Attempt&& other) noexcept
    : guard_(other.guard_),
      player_(std::move(other.player_)),
      client_(std::move(other.client_)),
      wait_(other.wait_),
      crowded_(other.crowded_),
      counted_over_all_addresses_(other.counted_over_all_addresses_),
      settled_(other.settled_) {
  // The source counts as settled from now on, so only the new object can drop the counts.
  other.settled_ = true;
}

PasswordGuard::Attempt::~Attempt() {
  // An attempt with a wait holds no counts, since begin has already taken them back; dropping here
  // would take them back twice.
  if (!settled_ && wait_ == 0) drop();
}

void PasswordGuard::Attempt::drop() {
  guard_->pair_throttle_.attempt_dropped(pair_key(player_, client_));
  guard_->address_throttle_.attempt_dropped(client_);
  if (counted_over_all_addresses_) guard_->account_throttle_.attempt_dropped(player_);
}

void PasswordGuard::Attempt::failed() {
  settled_ = true;
  guard_->pair_throttle_.attempt_failed(pair_key(player_, client_));
  guard_->address_throttle_.attempt_failed(client_);
  if (counted_over_all_addresses_) guard_->account_throttle_.attempt_failed(player_);
}

// A success forgets the failures of this id from this address and leaves the others
// counted: the owner's own logins never wear down a limit, and failures that strangers
// collected stay counted.
void PasswordGuard::Attempt::succeeded() {
  settled_ = true;
  guard_->pair_throttle_.attempt_succeeded(pair_key(player_, client_));
  guard_->address_throttle_.attempt_dropped(client_);
  if (counted_over_all_addresses_) guard_->account_throttle_.attempt_dropped(player_);
  // From now on begin can let this player in from this address without the count over all
  // addresses, for as long as the store knows it.
  guard_->store_.remember_address(player_, client_);
}

// Asks the throttles one after another. When a later one refuses, the counts taken by the earlier
// ones are dropped here.
PasswordGuard::Attempt PasswordGuard::begin(const std::string& player, const std::string& client) {
  if (auto start = address_throttle_.attempt(client); start.wait > 0) return Attempt(this, player, client, start);
  if (auto start = pair_throttle_.attempt(pair_key(player, client)); start.wait > 0) {
    address_throttle_.attempt_dropped(client);
    return Attempt(this, player, client, start);
  }
  if (store_.known_address(player, client)) return Attempt(this, player, client);
  if (auto start = account_throttle_.attempt(player); start.wait > 0) {
    pair_throttle_.attempt_dropped(pair_key(player, client));
    address_throttle_.attempt_dropped(client);
    return Attempt(this, player, client, start);
  }
  Attempt attempt(this, player, client);
  // Records that the account throttle holds a count too, so that settling the attempt includes it.
  attempt.counted_over_all_addresses_ = true;
  return attempt;
}

PasswordGuard::Turn PasswordGuard::take_turn(const std::string& player) {
  Running* running;
  {
    std::lock_guard lock(running_mutex_);
    auto& entry = running_[player];
    if (!entry) entry = std::make_unique<Running>();
    // Counted before waiting, so the entry survives while somebody waits for it. The wait itself
    // comes after running_mutex_ is released, or one busy player would hold up all the others.
    ++entry->holders;
    running = entry.get();
  }
  running->check.lock();
  return Turn(this, player);
}

// With one check running and one waiting, holders is 2: the first Turn to end leaves 1 and the
// entry stays, the second leaves 0 and erases it. A Turn must end on the thread that took it, as
// std::mutex requires.
PasswordGuard::Turn::~Turn() {
  if (!guard_) return;
  std::lock_guard lock(guard_->running_mutex_);
  auto found = guard_->running_.find(player_);
  found->second->check.unlock();
  if (--found->second->holders == 0) guard_->running_.erase(found);
}

long PasswordGuard::waiting(const std::string& key, const std::string& client) {
  return std::max(pair_throttle_.wait_seconds(key), address_throttle_.wait_seconds(client));
}

void PasswordGuard::failed(const std::string& key, const std::string& client) {
  pair_throttle_.failed(key);
  address_throttle_.failed(client);
}

}  // namespace pellomira::server
