#include "core/credentials/credential_rules.hpp"

namespace noralux::credentials {

CredentialIdentity access_token_identity(std::string_view app_id) {
  return CredentialIdentity{std::string(kUserName), std::string(app_id)};
}

std::string limit_text(std::string_view attribute, std::size_t limit) {
  return "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
         std::to_string(limit) + " chars";
}

namespace {

// Decodes one code point starting at `i`; nullopt on an invalid sequence
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<char32_t> next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + length > s.size())
    return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::nullopt;
  }
  i += length;
  return value;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::size_t> utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = next_code_point(utf8, i);
    if (!cp)
      return std::nullopt;
    units += *cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

Status check_limits(const CredentialIdentity& identity, std::string_view token) {
  // The identity is ASCII, so bytes equal characters here.
  if (identity.user.size() > kMaxUserNameChars)
    return Failure{limit_text("user", kMaxUserNameChars)};
  if (identity.target().size() > kMaxTargetNameChars) {
    return Failure{limit_text("target", kMaxTargetNameChars)};
  }
  const auto units = utf16_units(token);
  if (!units)
    return Failure{std::string(kNotUtf8Text)};
  if (*units * 2 > kMaxSecretBytes) {
    return Failure{limit_text("password encoded as UTF-16", kMaxSecretBytes)};
  }
  return Done{};
}

std::vector<std::uint8_t> encode_utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  const auto push = [&](char32_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto cp = next_code_point(utf8, i);
    if (!cp) {
      push(0xFFFD);
      ++i;
      continue;
    }
    if (*cp >= 0x10000) {
      const char32_t v = *cp - 0x10000;
      push(0xD800 + (v >> 10));
      push(0xDC00 + (v & 0x3FF));
    } else {
      push(*cp);
    }
  }
  return out;
}

Result<std::string> decode_utf16le(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 2 != 0)
    return Failure{std::string(kNotUtf8Text)};
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const char32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= bytes.size())
        return Failure{std::string(kNotUtf8Text)};
      const char32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF)
        return Failure{std::string(kNotUtf8Text)};
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Failure{std::string(kNotUtf8Text)};
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

Result<std::string> decode_utf8_secret(std::string_view bytes) {
  if (!utf16_units(bytes))
    return Failure{std::string(kNotUtf8Text)};
  return std::string(bytes);
}

std::string no_storage_access_text(std::string_view detail) {
  return "Couldn't access platform secure storage: " + std::string(detail);
}

std::string platform_failure_text(std::string_view detail) {
  return "Platform secure storage failure: " + std::string(detail);
}

std::optional<std::string> windows_failure_text(std::uint32_t code) {
  switch (code) {
    case kWinErrorNotFound:
      return std::nullopt;
    case 1312:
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
