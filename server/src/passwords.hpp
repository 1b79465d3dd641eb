// Passwords are kept only as Argon2id hashes. Hashing is deliberately slow and takes
// 64 MiB, so at most one hash per core runs at a time and the rest queue.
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

}  // namespace pellomira::server
