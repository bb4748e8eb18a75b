// The forms the front ends show: eight-digit hexadecimal values and the
// one-line form of a window text, the same rule in UTF-16 and UTF-8.
#include <gtest/gtest.h>

#include <climits>

#include "quendel/TextForms.h"
#include "quendel/utf.h"

using namespace quendel;

namespace {

TEST(TextFormsTest, Hex8IsEightUpperCaseDigitsAndTwosComplement) {
  EXPECT_EQ(Hex8(0u), "00000000");
  EXPECT_EQ(Hex8(255u), "000000FF");
  EXPECT_EQ(Hex8(0x00ABCDEFu), "00ABCDEF");
  EXPECT_EQ(Hex8(-1), "FFFFFFFF");
  EXPECT_EQ(Hex8(INT32_MIN), "80000000");
}

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(TextFormsTest, SingleLineJoinsLinesAndLooksAt1025CharactersInEitherEncoding) {
  const struct {
    std::string text, line;
  } cases[] = {
      {"one\r\ntwo\nthree\rfour", "one twothree four"},
      // Every other line break is a blank too: VT, FF, NEL, U+2028, U+2029.
      {"a\vb\fc\xC2\x85" "d\xE2\x80\xA8" "e\xE2\x80\xA9" "f\tg", "a b c d e f\tg"},
      {"", ""},
      {Repeat("x", 2000), Repeat("x", 1025)},
      // Characters, not bytes or UTF-16 units: two-byte letters and
      // characters outside the BMP (a surrogate pair each) are kept whole.
      {Repeat("\xC3\xA4", 1100), Repeat("\xC3\xA4", 1025)},
      {Repeat("\xF0\x9F\x98\x80", 1100), Repeat("\xF0\x9F\x98\x80", 1025)},
      // A dropped line feed still counts as looked at.
      {"\n" + Repeat("x", 1025), Repeat("x", 1024)},
      {Repeat("ab\r\n", 400), Repeat("ab ", 256) + "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleLine(std::string_view(c.text)), c.line) << c.text.substr(0, 20);
    const std::u16string wide = utf::Utf8ToUtf16(c.text);
    EXPECT_EQ(SingleLine(std::u16string_view(wide)), utf::Utf8ToUtf16(c.line)) << c.text.substr(0, 20);
  }
}

TEST(TextFormsTest, ALoneSurrogateCountsAsOneCharacterAndIsKept) {
  // An undecodable byte of a window text arrives as a lone surrogate.
  std::u16string text(1, u'\xDC80');
  text += std::u16string(1100, u'y');
  const std::u16string line = SingleLine(std::u16string_view(text));
  ASSERT_EQ(line.size(), 1025u);
  EXPECT_EQ(line[0], u'\xDC80');
}

}  // namespace
