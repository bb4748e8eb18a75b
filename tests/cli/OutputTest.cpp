// The text helpers of the quendel tool: what a script or terminal sees of
// texts that other programs put into their windows.
#include <gtest/gtest.h>

#include "output.h"

using namespace quendel::cli;

namespace {

TEST(OutputTest, SingleLineAlsoBlanksTheControlsThatCouldDriveATerminal) {
  // The line rule itself is the library's (TextFormsTest).
  EXPECT_EQ(SingleLine("one\r\ntwo"), "one two");
  EXPECT_EQ(SingleLine("tab\there\x1B[31m\x7F"), "tab here [31m ");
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
