// Password hashing (Argon2id), bearer tokens stored only as digests, and
// signed expiring addresses. All randomness comes from libsodium.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace noralux::service::crypto {

// Must be called once before any other function here; false when libsodium cannot start.
bool initialize();

// Argon2id hash in libsodium's self-describing text form; none when out of memory.
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);

// A fresh random text of `bytes` random bytes written as lower-case hex.
std::string random_hex(std::size_t bytes);

// The digest under which a bearer token is stored and looked up.
std::string token_digest(std::string_view token);

// HMAC-SHA-256 of `message` under a hex key, as hex.
std::string sign(std::string_view hex_key, std::string_view message);
bool verify_signature(std::string_view hex_key, std::string_view message,
                      std::string_view hex_signature);

// Compares two texts in time independent of where they differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace noralux::service::crypto
