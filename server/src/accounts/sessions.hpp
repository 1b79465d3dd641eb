// Sessions: a login answers a random token, and every later request that acts for the
// player carries it (Authorization: Bearer). The database keeps only the token's SHA-256,
// so a copy of it lets nobody in. A session ends 30 days after it was last used, at a
// logout, or when the password changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/database.hpp"

namespace pellomira::server {

inline constexpr std::int64_t session_seconds = 30 * 24 * 3600;

// A new session of the account; gives its token (256 random bits as 64 hex digits).
std::string start_session(Connection& db, std::int64_t account, std::int64_t now);

// The account whose live session the token is, and the session's use noted; nothing for
// an unknown, ended or expired token.
std::optional<std::int64_t> session_account(Connection& db, const std::string& token, std::int64_t now);

// Ends every session of the account.
void end_sessions(Connection& db, std::int64_t account);

// The token of an "Authorization: Bearer TOKEN" field; empty for any other field.
std::string bearer_token(const std::string& authorization);

}  // namespace pellomira::server
