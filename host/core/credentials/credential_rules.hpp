#pragma once
// The access token's identity, the limits checked before every write, the text
// encoding rules and the failure texts the page receives. Platform-neutral: each
// secret-store backend reports its own failures through these functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace noralux::credentials {

inline constexpr std::string_view kUserName = "access-token";

// Fixed texts when the blocking work of a command does not complete.
inline constexpr std::string_view kReadFailedText = "خواندن اطلاعات ورود انجام نشد.";
inline constexpr std::string_view kSaveFailedText = "ذخیرهٔ اطلاعات ورود انجام نشد.";
inline constexpr std::string_view kClearFailedText = "پاکسازی اطلاعات ورود انجام نشد.";

inline constexpr std::string_view kNotUtf8Text = "Data is not UTF-8 encoded";

// Limits of the platform's credential record.
inline constexpr std::size_t kMaxUserNameChars = 513;
inline constexpr std::size_t kMaxTargetNameChars = 32767;
inline constexpr std::size_t kMaxCommentChars = 256;
inline constexpr std::size_t kMaxSecretBytes = 2560;  // UTF-16: 1,280 code units

struct CredentialIdentity {
  std::string user;     // "access-token"
  std::string service;  // the application identifier
  // user, ".", service: the key the record is stored under.
  std::string target() const { return user + "." + service; }
};

// The identity of the access token for an application identifier.
CredentialIdentity access_token_identity(std::string_view app_id);

// "Attribute '{}' is longer than platform limit of {} chars"
std::string limit_text(std::string_view attribute, std::size_t limit);

// Checks every limit of the record before a write of `token`: the identity's
// fields and the token's UTF-16 encoding (at most 2,560 bytes).
Status check_limits(const CredentialIdentity& identity, std::string_view token);

// Token <-> UTF-16 little-endian secret, as the platform stores it on Windows.
std::vector<std::uint8_t> encode_utf16le(std::string_view utf8);
// Fails with "Data is not UTF-8 encoded" for an odd length or broken surrogates.
Result<std::string> decode_utf16le(const std::vector<std::uint8_t>& bytes);

// A secret kept as UTF-8 bytes (the Linux store): the same text when it is
// valid UTF-8, else "Data is not UTF-8 encoded".
Result<std::string> decode_utf8_secret(std::string_view bytes);

// Failure kinds common to every platform, worded for the page.
std::string no_storage_access_text(std::string_view detail);  // "Couldn't access ..."
std::string platform_failure_text(std::string_view detail);   // "Platform secure storage ..."

// Windows credential-manager codes. nullopt for ERROR_NOT_FOUND (1168), which
// means "no credential" rather than a failure.
inline constexpr std::uint32_t kWinErrorNotFound = 1168;
std::optional<std::string> windows_failure_text(std::uint32_t code);

}  // namespace noralux::credentials
