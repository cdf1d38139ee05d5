/*
 * Wraps libsodium for this service. It provides Argon2id password hashing at the interactive
 * limits, random hex strings, SHA-256 token digests and HMAC-SHA-256 signatures. Every binary
 * result is rendered as lowercase hex through to_hex. initialize must succeed before any other
 * call here.
 */
#include "crypto.hpp"

#include <sodium.h>

#include <vector>

namespace noralux::service::crypto {

namespace {
std::string to_hex(const unsigned char* data, std::size_t size) {
  // sodium_bin2hex writes a terminating NUL, so the buffer has one extra byte that is dropped
  // afterwards. For example, 32 bytes use a 65-byte buffer and give 64 hex characters.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

std::vector<unsigned char> from_hex(std::string_view hex) {
  // Half the hex length plus one leaves enough room. Invalid hex yields an empty vector; otherwise
  // the result is cut to the decoded length.
  std::vector<unsigned char> bytes(hex.size() / 2 + 1);
  std::size_t length = 0;
  if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length,
                     nullptr) != 0) {
    return {};
  }
  bytes.resize(length);
  return bytes;
}
}  // namespace

bool initialize() {
  return sodium_init() >= 0;
}

std::optional<std::string> hash_password(std::string_view password) {
  // The stored string embeds the algorithm, its limits and the salt, so verify_password needs
  // nothing else.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(out);
}

// Returns false both for a wrong password and for a malformed hash string.
bool verify_password(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  auto hex = to_hex(buffer.data(), buffer.size());
  // The raw random bytes are wiped once they have been encoded.
  sodium_memzero(buffer.data(), buffer.size());
  return hex;
}

// The digest is unsalted, so a given token always maps to the same 64-character digest, which lets
// find_bearer_user look it up by equality.
std::string token_digest(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return to_hex(digest, sizeof digest);
}

std::string sign(std::string_view hex_key, std::string_view message) {
  const auto key = from_hex(hex_key);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return to_hex(mac, sizeof mac);
}

bool verify_signature(std::string_view hex_key, std::string_view message,
                      std::string_view hex_signature) {
  // The expected MAC is recomputed and compared in constant time. An uppercase signature never
  // matches, because to_hex writes lowercase.
  return constant_time_equal(sign(hex_key, message), hex_signature);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Texts of different length return false at once; only the length affects the timing.
  if (a.size() != b.size()) {
    return false;
  }
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace noralux::service::crypto
