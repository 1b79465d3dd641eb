// Tells the caches of every server process sharing the database that what they keep has
// changed: a new record, a total score, a user id. Each process keeps the ranking, the
// standings and the web pages for a second; a change drops them in this process at once
// and, over PostgreSQL, in every other process as soon as its listener hears of it
// (LISTEN/NOTIFY), so that a player sees the same ranking whichever process answers.
// Should the listener lose its connection, the caches still expire after their second.
// A change may name what changed (a play names its board), so that the rest stays kept.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace pellomira::server {

class ChangeFeed {
 public:
  virtual ~ChangeFeed() = default;

  // What a change names: empty for anything at all, else what changed besides the ranking
  // (which every change may move).
  using Drop = std::function<void(const std::string& what)>;

  // Keeps `drop` called on every change until the subscription ends.
  class Subscription {
   public:
    Subscription(Subscription&& other) noexcept : feed_(other.feed_), at_(other.at_) { other.feed_ = nullptr; }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    // Returns once no call of its `drop` runs.
    ~Subscription();

   private:
    friend class ChangeFeed;
    using Place = std::list<Drop>::iterator;
    Subscription(ChangeFeed* feed, Place at) : feed_(feed), at_(at) {}
    ChangeFeed* feed_;
    Place at_;
  };
  [[nodiscard]] Subscription subscribe(Drop drop);

  // This process changed something the caches show; called after the change is committed.
  virtual void announce(const std::string& what = {}) = 0;

 protected:
  // Calls every subscriber.
  void deliver(const std::string& what);

 private:
  std::mutex mutex_;
  std::list<Drop> subscribers_;
};

// What names only the players' totals (the ranking) and no board: a new player, say. A
// play names what it changed in a form of its own (scores/standings.hpp).
inline constexpr const char* totals_change = "totals";

// One process alone on its database: a change is delivered here only.
std::unique_ptr<ChangeFeed> local_change_feed();
// Announces and listens on a connection of its own to `url`.
std::unique_ptr<ChangeFeed> postgresql_change_feed(const std::string& url);

}  // namespace pellomira::server
