/*
 * Holds the platform-neutral rules for the access-token credential. The identity's target is built
 * as user, ".", service. Writes are checked against the record's size limits. Tokens are converted
 * between UTF-8 and the UTF-16LE bytes a Windows backend stores. Platform failures, including
 * Windows error codes, are worded into the texts the page sees.
 */
#include "core/credentials/credential_rules.hpp"

#include "core/text/utf8.hpp"

namespace noralux::credentials {

CredentialIdentity access_token_identity(std::string_view app_id) {
  return CredentialIdentity{std::string(kUserName), std::string(app_id)};
}

std::string limit_text(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
         std::to_string(limit) + " chars";
}

// Checks run in a fixed order (user, target, token), and the first limit exceeded is the one
// reported.
Status check_limits(const CredentialIdentity& identity, std::string_view token) {
  // The identity is ASCII, so bytes equal characters here.
  if (identity.user.size() > kMaxUserNameChars)
    return Failure{limit_text("user", kMaxUserNameChars)};
  if (identity.target().size() > kMaxTargetNameChars) {
    return Failure{limit_text("target", kMaxTargetNameChars)};
  }
  // A surrogate pair counts as two code units. For example, 1,280 characters from the Basic
  // Multilingual Plane give 2,560 bytes and pass, while 1,281 fail.
  const auto units = text::utf16_length(token);
  if (!units)
    return Failure{std::string(kNotUtf8Text)};
  if (*units * 2 > kMaxSecretBytes) {
    return Failure{limit_text("password encoded as UTF-16", kMaxSecretBytes)};
  }
  return Done{};
}

std::vector<std::uint8_t> encode_utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (const char16_t unit : text::utf8_to_utf16(utf8)) {
    // Low byte first, then high byte: 'A' (0x0041) becomes 0x41, 0x00.
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

Result<std::string> decode_utf16le(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0)
    return Failure{std::string(kNotUtf8Text)};
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Each pair is read little-endian, so the bytes 0x41, 0x00 give the unit 0x0041.
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  auto decoded = text::utf16_to_utf8(units);
  if (!decoded)
    return Failure{std::string(kNotUtf8Text)};
  return std::move(*decoded);
}

Result<std::string> decode_utf8_secret(std::string_view bytes) {
  if (!text::is_valid_utf8(bytes))
    return Failure{std::string(kNotUtf8Text)};
  return std::string(bytes);
}

std::string no_storage_access_text(std::string_view detail) {
  return "Couldn't access platform secure storage: " + std::string(detail);
}

std::string platform_failure_text(std::string_view detail) {
  return "Platform secure storage failure: " + std::string(detail);
}

// Only ERROR_NOT_FOUND is treated as "no credential". The named codes get fixed wording, and any
// other code is reported by its number.
std::optional<std::string> windows_failure_text(std::uint32_t code) {
  switch (code) {
    case kWinErrorNotFound:
      return std::nullopt;
    case 1312:
      // A missing logon session is worded as no access to the storage, not as a storage failure.
      return no_storage_access_text("Windows ERROR_NO_SUCH_LOGON_SESSION");
    case 2202:
      return platform_failure_text("Windows ERROR_BAD_USERNAME");
    case 1004:
      return platform_failure_text("Windows ERROR_INVALID_FLAGS");
    case 87:
      return platform_failure_text("Windows ERROR_INVALID_PARAMETER");
    default:
      return platform_failure_text("Windows error code " + std::to_string(code));
  }
}

}  // namespace noralux::credentials
