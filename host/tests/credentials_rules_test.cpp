/*
 * Tests the credential rules: the identity under which the access token is stored, the size limit
 * on a token, the UTF-8 and UTF-16 conversions of the secret, and the texts given for Windows
 * failure codes. Each error text is compared exactly, so a change to a message in the rules must
 * be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.hpp"
#include "core/credentials/credential_rules.hpp"

namespace {

using namespace noralux::credentials;

// Concatenates `piece` `times` times. Zero times gives an empty string. Tokens are sized by
// characters rather than bytes, which is what the limit cases need.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

// The target joins user and service with a dot, as the third expectation shows.
TEST(CredentialIdentity, IsTheAccessTokenOfTheApplication) {
  const auto identity = access_token_identity(noralux::build::kAppId);
  EXPECT_EQ(identity.user, "access-token");
  EXPECT_EQ(identity.service, "com.larklabs.noralux.desktop");
  EXPECT_EQ(identity.target(), "access-token.com.larklabs.noralux.desktop");
}

// The cases put the accepted boundary at 1280 UTF-16 units, which is 2560 bytes at two bytes a
// unit. 640 emoji make 1280 units and pass, and one more letter makes 1281 and fails. 1280 Persian
// letters are 2560 UTF-8 bytes but only 1280 units, so they pass.
TEST(CredentialLimits, CountUtf16CodeUnitsNotCharactersOrBytes) {
  const auto identity = access_token_identity("com.larklabs.noralux.desktop");
  const std::string limit =
      "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
  struct Case {
    const char* name;
    std::string token;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"1280 ASCII", repeat("a", 1280), true},
      {"1281 ASCII", repeat("a", 1281), false},
      // Persian letters are two UTF-8 bytes but one UTF-16 unit each.
      {"1280 Persian", repeat("س", 1280), true},
      // Outside the BMP: one character, two units.
      {"640 emoji", repeat("😀", 640), true},
      {"640 emoji and one letter", repeat("😀", 640) + "a", false},
  };
  // Only rejected cases check the message, because an accepted status carries no error.
  for (const auto& c : cases) {
    const auto status = check_limits(identity, c.token);
    EXPECT_EQ(status.ok(), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(status.error(), limit) << c.name;
    }
  }
}

// A token that is not valid UTF-8 fails in check_limits itself, with the same text the decoders
// give.
TEST(CredentialLimits, InvalidUtf8IsRefusedBeforeAnyWrite) {
  const auto status = check_limits(access_token_identity("x"), std::string("a\xff", 2));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Data is not UTF-8 encoded");
}

TEST(Utf16Secret, RoundTripsAndRejectsBrokenEncodings) {
  const std::string token = "tök😀ن";
  const auto bytes = encode_utf16le(token);
  // Five characters give six units because one of them needs a surrogate pair, so there are 12
  // bytes.
  EXPECT_EQ(bytes.size(), 2u * 6u);  // t, ö, k, surrogate pair, ن
  auto back = decode_utf16le(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), token);

  // Every broken UTF-16 input reports the UTF-8 message, so callers see one text for any bad
  // encoding.
  const std::vector<std::vector<std::uint8_t>> broken = {
      {0x61, 0x00, 0x62},        // odd length
      {0x3D, 0xD8},              // high surrogate at the end
      {0x3D, 0xD8, 0x61, 0x00},  // high surrogate before a plain unit
      {0x00, 0xDE, 0x61, 0x00},  // lone low surrogate
  };
  for (const auto& secret : broken) {
    const auto decoded = decode_utf16le(secret);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "Data is not UTF-8 encoded");
  }
  // Empty input is a valid, empty secret and not an error.
  ASSERT_TRUE(decode_utf16le({}).ok());
  EXPECT_EQ(decode_utf16le({}).value(), "");
}

TEST(Utf8Secret, OnlyValidUtf8IsAToken) {
  // Valid input comes back unchanged.
  EXPECT_EQ(decode_utf8_secret("abc😀").value(), "abc😀");
  const std::vector<std::string> broken = {"\xc3", "\xed\xa0\x80" /* surrogate */,
                                           "\xc0\xaf" /* overlong */, "\xf4\x90\x80\x80"};
  for (const auto& secret : broken) {
    const auto decoded = decode_utf8_secret(secret);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), "Data is not UTF-8 encoded");
  }
}

// Codes with a known name are reported by that name, and any other code falls back to its number.
// 1312 alone gets the "Couldn't access" prefix, while the rest are reported as failures.
TEST(WindowsFailureText, MapsCredentialManagerCodes) {
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {1312, "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION"},
      {2202, "Platform secure storage failure: Windows ERROR_BAD_USERNAME"},
      {1004, "Platform secure storage failure: Windows ERROR_INVALID_FLAGS"},
      {87, "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER"},
      {5, "Platform secure storage failure: Windows error code 5"},
      {1783, "Platform secure storage failure: Windows error code 1783"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows_failure_text(c.code), c.text) << c.code;
  // 1168 gives no text, so a caller treats it as an absent credential rather than an error.
  EXPECT_EQ(windows_failure_text(1168), std::nullopt);  // no credential, not a failure
}

}  // namespace
