// The X11 backend's text conversions: UTF-8 in, valid UTF-8 out, cut to
// the caller's buffer at a character boundary.
#include <gtest/gtest.h>

#include <string>

#include "quendel/UpperCaseUtf8.h"
#include "quendel/x11/X11Text.h"

using namespace quendel::x11::text;
using quendel::utf::UpperCaseUtf8;

namespace {

bool ValidUtf8(const std::string& s) {
  return SanitizeUtf8(s, s.size() + 16) == s && s.find('\0') == std::string::npos;
}

TEST(X11Text, SanitizeReplacesInvalidSequencesAndStopsAtNul) {
  EXPECT_EQ(SanitizeUtf8("plain", 100), "plain");
  EXPECT_EQ(SanitizeUtf8("a\xff" "b", 100), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(SanitizeUtf8("\xc0\xaf", 100), "\xef\xbf\xbd\xef\xbf\xbd") << "overlong form";
  EXPECT_EQ(SanitizeUtf8("\xed\xa0\x80", 100), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd") << "surrogate";
  EXPECT_EQ(SanitizeUtf8("\xf4\x90\x80\x80", 100).substr(0, 3), "\xef\xbf\xbd") << "above U+10FFFF";
  EXPECT_EQ(SanitizeUtf8("\xe2\x82", 100), "\xef\xbf\xbd\xef\xbf\xbd") << "cut short";
  EXPECT_EQ(SanitizeUtf8(std::string("ab\0cd", 5), 100), "ab");
  EXPECT_EQ(SanitizeUtf8("\xf0\x9f\x98\x80", 100), "\xf0\x9f\x98\x80");
}

TEST(X11Text, NeverCutsACharacter) {
  const std::string euro3 = "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac";
  EXPECT_EQ(SanitizeUtf8(euro3, 8), "\xe2\x82\xac\xe2\x82\xac");
  EXPECT_EQ(SanitizeUtf8(euro3, 2), "");
  EXPECT_EQ(Latin1ToUtf8("\xe9\xe9\xe9", 5), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(Utf8Prefix(euro3, 4), 3u);
  EXPECT_EQ(Utf8Prefix(euro3, 100), 9u);
  std::string big(40000, '\xff');
  const std::string out = SanitizeUtf8(big, 16384);
  EXPECT_LE(out.size(), 16384u);
  EXPECT_TRUE(ValidUtf8(out));
}

TEST(X11Text, Latin1AndCompoundText) {
  EXPECT_EQ(Latin1ToUtf8("caf\xe9", 100), "caf\xc3\xa9");
  EXPECT_EQ(CompoundTextToUtf8("caf\xe9", 100), "caf\xc3\xa9");
  EXPECT_EQ(CompoundTextToUtf8("A\x1b%G\xe2\x82\xac\x1b%@B", 100), "A\xe2\x82\xac" "B");
  EXPECT_EQ(CompoundTextToUtf8("\x1b$(B\x30\x21", 100), "\xef\xbf\xbd\xef\xbf\xbd") << "JIS X 0208 is not known";
  EXPECT_EQ(CompoundTextToUtf8("\x1b", 100), "");
  EXPECT_EQ(CompoundTextToUtf8("\x1b%G\xff", 100), "\xef\xbf\xbd");
  std::string latin;
  EXPECT_TRUE(Utf8ToLatin1("caf\xc3\xa9", latin));
  EXPECT_EQ(latin, "caf\xe9");
  EXPECT_FALSE(Utf8ToLatin1("\xe2\x82\xac", latin));
  const std::string ct = Utf8ToCompoundText("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac!");
  EXPECT_EQ(ct, "Gr\xfc\xdf" "e \x1b%G\xe2\x82\xac\x1b%@!");
  EXPECT_EQ(CompoundTextToUtf8(ct, 100), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac!");
}

TEST(X11Text, UpperCasesNonAsciiLettersInPlace) {
  std::string s = "abc \xc3\xa9t\xc3\xa9 \xce\xb1\xce\xb2 \xd1\x8f \xc3\x9f 1\xff";
  UpperCaseUtf8(s.data(), static_cast<std::uint32_t>(s.size()));
  EXPECT_EQ(s, "ABC \xc3\x89T\xc3\x89 \xce\x91\xce\x92 \xd0\xaf \xc3\x9f 1\xff")
      << "ß has no one-character upper case; invalid bytes stay";
  std::string cut = "\xc3";  // a character cut off by the length
  UpperCaseUtf8(cut.data(), 1);
  EXPECT_EQ(cut, "\xc3");
  EXPECT_EQ(UpperCaseUtf8(nullptr, 0), 0u);
}

}  // namespace
