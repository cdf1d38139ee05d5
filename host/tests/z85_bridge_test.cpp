/*
 * Tests Z85 against a fixed vector, round trips of random and extreme invoke keys, refusal of bad
 * lengths and characters, and placeholder substitution in the bridge script.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/bridge/bridge_script.hpp"
#include "core/bridge/z85.hpp"

namespace noralux::bridge {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  // Eight bytes form two four-byte groups, and each group is written as five characters, which
  // gives ten.
  const std::vector<std::uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsRandomKeysAndExtremes) {
  // The fixed seed makes the 200 rounds repeat on every run. Rounds 0 and 1 replace the random key
  // with all-0x00 and all-0xFF bytes to reach the extreme group values.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    InvokeKeyBytes key;
    for (auto& byte : key)
      byte = static_cast<std::uint8_t>(random());
    if (round == 0)
      key.fill(0x00);
    if (round == 1)
      key.fill(0xFF);
    const std::string text = render_invoke_key(key);
    ASSERT_EQ(text.size(), 20u);
    const auto back = z85_decode(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::equal(key.begin(), key.end(), back->begin()));
  }
}

TEST(Z85, RefusesMalformedInput) {
  const std::vector<std::uint8_t> three = {1, 2, 3};
  EXPECT_FALSE(z85_encode(three));
  for (std::string_view bad : {"Hell", "Hello Worl", "Hell\"World", "%%%%%"}) {
    EXPECT_FALSE(z85_decode(bad)) << bad;
  }
}

// The key placeholder appears twice, so every occurrence must be replaced, not only the first.
TEST(BridgeScript, SubstitutesEveryPlaceholder) {
  const std::string script = build_bridge_script(
      "k='__NORALUX_INVOKE_KEY__';o='__NORALUX_OS_NAME__';again='__NORALUX_INVOKE_KEY__';",
      "abcde12345ABCDE.-:+=", "windows");
  EXPECT_EQ(script, "k='abcde12345ABCDE.-:+=';o='windows';again='abcde12345ABCDE.-:+=';");
}

}  // namespace
}  // namespace noralux::bridge
