/*
 * Hashes and checks passwords with libsodium's Argon2id, and makes and digests random temporary
 * ones. init_passwords has to come first: it also prepares the hash that verify_nothing checks
 * against.
 */
#include "accounts/passwords.hpp"

#include <sodium.h>

#include <stdexcept>

namespace pellomira::server {
namespace {

std::string& dummy_hash() {
  static std::string hash;
  return hash;
}

}  // namespace

void init_passwords() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  // The hash of a random password that is then forgotten. It is made with the same cost settings
  // as real ones, so checking against it takes as long.
  dummy_hash() = hash_password(random_password());
}

std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  // The result is text that holds the salt and the cost settings, so verify_password needs nothing
  // else. Hashing the same password twice gives different texts.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verify_password(const std::string& password, const std::string& hash) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_nothing(const std::string& password) { verify_password(password, dummy_hash()); }

std::string random_password() {
  static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string password;
  // The alphabet has 56 characters, without the easily confused I, O, l, o, 0 and 1. Subtracting 1
  // leaves out the terminating zero, so the index runs from 0 to 55.
  for (int i = 0; i < 12; ++i) password += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return password;
}

std::string temporary_password_digest(const std::string& password) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                     nullptr, 0);
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace pellomira::server
