/*
 * Hashes and checks passwords with libsodium's Argon2id, each computation holding a slot of one
 * process-wide semaphore. init_passwords() also makes the hash of a random password that
 * verify_nothing() later checks against.
 */
#include "passwords.hpp"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>
#include <thread>

namespace pellomira::server {
namespace {

std::counting_semaphore<>& hashing_slots() {
  // hardware_concurrency() may return 0 when the count is unknown; without the floor of 1 the
  // first acquire would wait forever.
  static std::counting_semaphore<> slots(std::max(1u, std::thread::hardware_concurrency()));
  return slots;
}

// Gives the slot back on every way out, the throw in hash_password() included.
struct SlotGuard {
  SlotGuard() { hashing_slots().acquire(); }
  ~SlotGuard() { hashing_slots().release(); }
};

std::string& dummy_hash() {
  static std::string hash;
  return hash;
}

}  // namespace

void init_passwords() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  dummy_hash() = hash_password(random_password());
}

std::string hash_password(const std::string& password) {
  SlotGuard slot;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verify_password(const std::string& password, const std::string& hash) {
  SlotGuard slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_nothing(const std::string& password) { verify_password(password, dummy_hash()); }

std::string random_password() {
  static constexpr char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  std::string password;
  // sizeof counts the closing NUL, hence the - 1: 56 characters, drawn as indexes 0 to 55 without
  // modulo bias.
  for (int i = 0; i < 12; ++i) password += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return password;
}

}  // namespace pellomira::server
