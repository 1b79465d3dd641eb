/*
 * Keeps login sessions in the sessions table, found by the hash of their token. start_session
 * returns the token itself and stores only the hash, so each lookup hashes what the client sent.
 * Times come from the caller in seconds, and use moves a session's expiry forward.
 */
#include "accounts/sessions.hpp"

#include <sodium.h>

namespace pellomira::server {
namespace {

// Uses no salt: the same token must give the same hash for the query to find its row.
std::string token_hash(const std::string& token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

std::string start_session(Connection& db, std::int64_t account, std::int64_t now) {
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  char token[2 * sizeof random + 1];
  sodium_bin2hex(token, sizeof token, random, sizeof random);
  // Each login clears the account's expired sessions. A session whose expires_at equals `now` is
  // already over, here as in session_account.
  db.query("DELETE FROM sessions WHERE player_id = ? AND expires_at <= ?", {account, now});
  db.query("INSERT INTO sessions (token_hash, player_id, created_at, last_used_at, expires_at) VALUES (?, ?, ?, ?, ?)",
           {token_hash(token), account, now, now, now + session_seconds});
  return token;
}

std::optional<std::int64_t> session_account(Connection& db, const std::string& token, std::int64_t now) {
  // Tokens are 32 bytes written as 64 hex digits; another length is refused without a query.
  if (token.size() != 64) return std::nullopt;
  const std::string hash = token_hash(token);
  auto rows = db.query("SELECT player_id, last_used_at FROM sessions WHERE token_hash = ? AND expires_at > ?",
                       {hash, now})
                  .rows;
  if (rows.empty() || !rows[0][0]) return std::nullopt;
  // The use is noted at most once a minute: a burst of requests writes once.
  if (now - std::stoll(rows[0][1].value_or("0")) >= 60) {
    // With a last use at 1000, a request at 1059 writes nothing, while one at 1060 moves the
    // expiry to 1060 + 2592000 = 2593060.
    db.query("UPDATE sessions SET last_used_at = ?, expires_at = ? WHERE token_hash = ?",
             {now, now + session_seconds, hash});
  }
  return std::stoll(*rows[0][0]);
}

void end_sessions(Connection& db, std::int64_t account) {
  db.query("DELETE FROM sessions WHERE player_id = ?", {account});
}

std::string bearer_token(const std::string& authorization) {
  constexpr std::string_view scheme = "Bearer ";
  // The scheme must match exactly, including case, and something must follow it. "Bearer abc "
  // gives "abc"; "Bearer " alone gives an empty token, which session_account refuses by its
  // length.
  if (authorization.size() <= scheme.size() || authorization.compare(0, scheme.size(), scheme) != 0) return {};
  std::string token = authorization.substr(scheme.size());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  return token;
}

}  // namespace pellomira::server
