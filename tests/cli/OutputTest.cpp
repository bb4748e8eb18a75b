// The text helpers of the quendel tool: what a script or terminal sees of
// texts that other programs put into their windows.
#include <gtest/gtest.h>

#include "output.h"

using namespace quendel::cli;

namespace {

TEST(OutputTest, Hex8IsEightUpperCaseDigits) {
  EXPECT_EQ(Hex8(0u), "00000000");
  EXPECT_EQ(Hex8(255u), "000000FF");
  EXPECT_EQ(Hex8(-1), "FFFFFFFF");
  EXPECT_EQ(Hex8(0x00ABCDEFu), "00ABCDEF");
}

TEST(OutputTest, SingleLineJoinsLinesAndStopsAfter1025Characters) {
  EXPECT_EQ(SingleLine("one\r\ntwo\nthree\rfour"), "one twothree four");
  EXPECT_EQ(SingleLine("tab\there\x1B[31m"), "tab here [31m");
  EXPECT_EQ(SingleLine(std::string(2000, 'x')), std::string(1025, 'x'));
  // Characters, not bytes: 1100 two-byte letters keep 1025 letters whole.
  std::string umlauts;
  for (int i = 0; i < 1100; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(SingleLine(umlauts), umlauts.substr(0, 2 * 1025));
}

TEST(OutputTest, EscapeControlsKeepsOneLineAndIsUnambiguous) {
  EXPECT_EQ(EscapeControls("a\r\nb\tc\\d\x01\x7F" "e"), "a\\r\\nb\\tc\\\\d\\x01\\x7Fe");
  EXPECT_EQ(EscapeControls("caf\xC3\xA9 \"x\""), "caf\xC3\xA9 \"x\"");
}

TEST(OutputTest, CsvFieldsFollowRfc4180) {
  EXPECT_EQ(CsvField("plain text"), "plain text");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(CsvField("lf\nonly"), "\"lf\nonly\"");
}

}  // namespace
