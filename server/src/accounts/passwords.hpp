// Passwords are kept only as Argon2id hashes. Hashing is deliberately slow and takes
// 64 MiB: callers run it in a slot of the HashingQueue.
#pragma once

#include <string>

namespace pellomira::server {

// Must run once before any other call (initialises libsodium).
void init_passwords();

std::string hash_password(const std::string& password);
bool verify_password(const std::string& password, const std::string& hash);
// Spends the time of a verification without a stored hash, so that an unknown user id
// answers as slowly as a wrong password.
void verify_nothing(const std::string& password);

// A new random password for the recovery mail: 12 characters that are easy to retype.
std::string random_password();
// What is stored of a mailed temporary password. It is random with some 70 bits, so a fast
// digest keeps it as safe as a slow hash would; checking it then costs no hashing time,
// and a pending recovery does not make a wrong password slower to refuse.
std::string temporary_password_digest(const std::string& password);

}  // namespace pellomira::server
