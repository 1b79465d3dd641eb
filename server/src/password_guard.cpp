/*
 * Limits password attempts with three throttles: per player id and address together, per address,
 * and per account across addresses. begin() counts an attempt before the password is checked and
 * returns it with the seconds to wait, 0 meaning go ahead. succeeded() settles it and remembers
 * the address for that player, while an admitted attempt destroyed unsettled hands its counts
 * back. Separately, take_turn() lets one holder at a time through per player.
 */
#include "password_guard.hpp"

#include <algorithm>

namespace pellomira::server {
namespace {

// Addresses kept per account, and accounts kept at all (beyond it the table starts over).
constexpr std::size_t addresses_per_account = 4;
constexpr std::size_t remembered_accounts = 100'000;

}  // namespace

PasswordGuard::Attempt::Attempt(Attempt&& other) noexcept
    : guard_(other.guard_),
      player_(std::move(other.player_)),
      client_(std::move(other.client_)),
      wait_(other.wait_),
      counted_over_all_addresses_(other.counted_over_all_addresses_),
      settled_(other.settled_) {
  // Without this both destructors would refund the same counts.
  other.settled_ = true;
}

PasswordGuard::Attempt::~Attempt() {
  if (!settled_ && wait_ == 0) refund();
}

void PasswordGuard::Attempt::refund() {
  guard_->pair_throttle_.refund(pair_key(player_, client_));
  guard_->address_throttle_.refund(client_);
  if (counted_over_all_addresses_) guard_->account_throttle_.refund(player_);
}

// A success forgets the failures of this id from this address, and gives back what the
// attempt counted for the address and the account: the owner's own logins never wear
// down a limit, and failures that strangers collected stay counted.
void PasswordGuard::Attempt::succeeded() {
  settled_ = true;
  guard_->pair_throttle_.succeeded(pair_key(player_, client_));
  guard_->address_throttle_.refund(client_);
  if (counted_over_all_addresses_) guard_->account_throttle_.refund(player_);
  guard_->remember(player_, client_);
}

PasswordGuard::Attempt PasswordGuard::begin(const std::string& player, const std::string& client) {
  if (long wait = address_throttle_.attempt(client); wait > 0) return Attempt(this, player, client, wait);
  if (long wait = pair_throttle_.attempt(pair_key(player, client)); wait > 0) {
    // The address was charged just above, so a refusal by the pair gives that charge back.
    address_throttle_.refund(client);
    return Attempt(this, player, client, wait);
  }
  Attempt attempt(this, player, client, 0);
  // An address this player has logged in from skips the account-wide limit, so failures elsewhere
  // cannot use it to shut the player out.
  if (!known(player, client)) {
    if (long wait = account_throttle_.attempt(player); wait > 0) {
      // Runs while counted_over_all_addresses_ is still false, so only the pair and the address
      // are refunded.
      attempt.refund();
      attempt.settled_ = true;
      attempt.wait_ = wait;
      return attempt;
    }
    attempt.counted_over_all_addresses_ = true;
  }
  return attempt;
}

PasswordGuard::Turn PasswordGuard::take_turn(const std::string& player) {
  Running* running;
  {
    std::lock_guard lock(running_mutex_);
    auto& entry = running_[player];
    if (!entry) entry = std::make_unique<Running>();
    // Counted before waiting on the check, so a finishing Turn sees other holders and keeps the
    // entry.
    ++entry->holders;
    running = entry.get();
  }
  // Taken outside running_mutex_, which the current holder's destructor needs before it can
  // release the check.
  running->check.lock();
  return Turn(this, player);
}

PasswordGuard::Turn::~Turn() {
  if (!guard_) return;
  std::lock_guard lock(guard_->running_mutex_);
  auto found = guard_->running_.find(player_);
  // Unlock first: the erase destroys the mutex along with its entry.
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

bool PasswordGuard::known(const std::string& player, const std::string& client) {
  std::lock_guard lock(known_mutex_);
  auto found = known_addresses_.find(player);
  return found != known_addresses_.end() &&
         std::find(found->second.begin(), found->second.end(), client) != found->second.end();
}

void PasswordGuard::remember(const std::string& player, const std::string& client) {
  std::lock_guard lock(known_mutex_);
  if (known_addresses_.size() >= remembered_accounts && !known_addresses_.contains(player)) known_addresses_.clear();
  auto& addresses = known_addresses_[player];
  // Erasing first moves a repeated address to the newest end: from a, b, c, d, a login from b
  // leaves a, c, d, b, and one from e then drops a.
  std::erase(addresses, client);
  addresses.push_back(client);
  if (addresses.size() > addresses_per_account) addresses.pop_front();
}

}  // namespace pellomira::server
