/*
 * Exercises the UTF-8 helpers and the UTF-16 conversions: validation verdicts, byte-by-byte
 * replacement with U+FFFD, UTF-16 unit counts, and conversion both ways. The two directions treat
 * bad input differently. UTF-8 to UTF-16 replaces bad bytes, while UTF-16 to UTF-8 gives nullopt
 * for any unpaired surrogate.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/utf8.hpp"

namespace noralux::text {
namespace {

TEST(Utf8, ValidationRefusesEveryMalformedForm) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // The NUL case needs the length-taking std::string constructor, because a C string would end at
  // the NUL. The invalid rows cover truncation, stray continuation bytes, overlong forms,
  // surrogates, values past U+10FFFF and lead bytes that no form allows.
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two, three and four bytes", "ö\u0646😀", true},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true},
      {"truncated two-byte at the end", "a\xC3", false},
      {"truncated four-byte at the end", "\xF0\x9F\x98", false},
      {"lone continuation byte", "\x80", false},
      {"continuation missing inside", "\xE2\x28\xA1", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", false},
      {"0xFF", "\xFF", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
}

TEST(Utf8, ReplacementSwapsEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(replace_invalid_utf8("abc"), "abc");
  EXPECT_EQ(replace_invalid_utf8("a\xFF"
                                 "b"),
            "a\uFFFD"
            "b");
  // A truncated sequence: each of its bytes is replaced, the next character kept.
  EXPECT_EQ(replace_invalid_utf8("\xE2\x82"
                                 "x"),
            "\uFFFD\uFFFD"
            "x");
  // An overlong pair becomes two replacements, and the valid two-byte U+0646 after it survives
  // unchanged.
  EXPECT_EQ(replace_invalid_utf8("\xC0\xAF\u0646"), "\uFFFD\uFFFD\u0646");
}

TEST(Utf16, CountsAndConvertsSurrogatePairs) {
  // a and U+0646 take one unit each, and the emoji above U+FFFF takes a surrogate pair, so 1 + 1 +
  // 2 = 4. A truncated byte gives nullopt instead of a count.
  EXPECT_EQ(utf16_length("a\u0646😀"), 4u);
  EXPECT_EQ(utf16_length("\xC3"), std::nullopt);
  EXPECT_EQ(utf8_to_utf16("a\u0646😀"), u"a\u0646\U0001F600");
  EXPECT_EQ(utf8_to_utf16("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(utf16_to_utf8(u"a\u0646\U0001F600"), "a\u0646😀");
  EXPECT_EQ(utf16_to_utf8(u""), "");
}

TEST(Utf16, UnpairedSurrogatesAreRefused) {
  const std::u16string broken[] = {
      std::u16string(1, char16_t(0xD83D)),                   // high at the end
      std::u16string({char16_t(0xD83D), u'a'}),              // high before a plain unit
      std::u16string({char16_t(0xDE00), u'a'}),              // lone low
      std::u16string({char16_t(0xD83D), char16_t(0xD83D)}),  // two highs
  };
  for (const auto& units : broken)
    EXPECT_EQ(utf16_to_utf8(units), std::nullopt);
}

}  // namespace
}  // namespace noralux::text
