// The text model: window texts in the window manager's encoding, to and
// from Unicode, as every front end converts them.
#include <gtest/gtest.h>

#include <string>

#include "quendel/Quendel.h"
#include "quendel/WindowText.h"
#include "quendel/sim/SimDesktop.h"
#include "quendel/utf.h"

using namespace quendel;

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Test, InvalidBytesBecomeReplacementCharacters) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},                 // a byte that never occurs
      {"\xC0\xAF", R + R},                          // overlong form of '/'
      {"\xED\xA0\x80", R + R + R},                  // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // above U+10FFFF
      {"x\xE2\x82", "x" + R + R},                   // cut off at the end
      {"\x80" "abc", R + "abc"},                    // stray continuation byte
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf::ValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(utf::IsValidUtf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8Test, CutStopsAtACharacterBoundary) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC";  // a, ä, €
  EXPECT_EQ(utf::CutUtf8(text, 1), "a");
  EXPECT_EQ(utf::CutUtf8(text, 2), "a");
  EXPECT_EQ(utf::CutUtf8(text, 3), "a\xC3\xA4");
  EXPECT_EQ(utf::CutUtf8(text, 5), "a\xC3\xA4");
  EXPECT_EQ(utf::CutUtf8(text, 6), text);
  EXPECT_EQ(utf::CodePointCount(text), 3u);
}

// Any byte string survives the trip through UTF-16 of a UTF-8 manager.
TEST(WindowTextTest, Utf8ManagerRoundTripsEveryByteString) {
  sim::SimDesktop desk;
  desk.SetCodePage(wm::CP_UTF8);
  wm::ScopedWindowManager use(desk);
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBFHi",                      // a leading byte order mark
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "caf\xE9",                              // Latin-1, not UTF-8
      "\xC3",                                 // a cut sequence
      "\xED\xA0\x80\xED\xB0\x80",             // an encoded surrogate pair
      std::string("\x80\xFF\0z", 4),
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(WindowTextFromUtf16(WindowTextToUtf16(text)), text);
  }
  EXPECT_EQ(WindowTextToUtf16("\xEF\xBB\xBFHi"), u"\uFEFFHi");
  EXPECT_EQ(WindowTextToUtf16("caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(WindowTextToUtf8("caf\xE9"), "caf" + R);
  EXPECT_EQ(WindowTextFromUtf8("\xE2\x9C\x93"), "\xE2\x9C\x93");
}

TEST(WindowTextTest, CodePagesConvertThroughTheirTables) {
  const struct {
    std::uint32_t codePage;
    std::string bytes;
    std::u16string unicode;
  } cases[] = {
      {1252, "caf\xE9 \x80 \x9F", u"caf\u00E9 \u20AC \u0178"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xA8\xB8", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0401\u0451"},
  };
  for (const auto& c : cases) {
    sim::SimDesktop desk;
    desk.SetCodePage(c.codePage);
    wm::ScopedWindowManager use(desk);
    EXPECT_EQ(WindowTextToUtf16(c.bytes), c.unicode) << c.codePage;
    EXPECT_EQ(WindowTextFromUtf16(c.unicode), c.bytes) << c.codePage;
    EXPECT_EQ(WindowTextFromUtf8(utf::Utf16ToUtf8(c.unicode)), c.bytes) << c.codePage;
    EXPECT_EQ(WindowTextToUtf8(c.bytes), utf::Utf16ToUtf8(c.unicode)) << c.codePage;
  }
}

TEST(WindowTextTest, CharactersACodePageLacksBecomeQuestionMarks) {
  sim::SimDesktop desk;
  desk.SetCodePage(1252);
  wm::ScopedWindowManager use(desk);
  EXPECT_EQ(WindowTextFromUtf16(u"a\u0416b"), "a?b");  // Cyrillic Zhe
}

// A search typed in Unicode finds a window whose title is in the desktop's
// code page, in any letter case.
TEST(WindowTextTest, SearchByNonAsciiTextInACodePage) {
  sim::SimDesktop desk;
  desk.SetCodePage(1251);
  wm::ScopedWindowManager use(desk);
  const WindowHandle wanted = desk.CreateTopLevel("Frame", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", {0, 0, 10, 10});
  desk.CreateTopLevel("Frame", "Hello", {0, 0, 10, 10});
  TQuendel q;
  q.SetSearchText(WindowTextFromUtf8("\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2"));  // "ПРИВЕТ"
  q.SetSearchFilters({sfText});
  ASSERT_EQ(q.Count(), 1);
  EXPECT_EQ(q.Items(0)->Handle(), wanted);
}

}  // namespace
