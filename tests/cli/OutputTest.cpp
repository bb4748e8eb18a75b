// The text helpers of the quendel tool: what a script or terminal sees of
// texts that other programs put into their windows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop.h"
#include "output.h"

using namespace quendel::cli;

namespace {

// What each table form makes of the characters that break a line or drive
// a terminal: the list's one-line form blanks them, the tree's and info's
// escapes name them. Bytes that are not UTF-8 are the JSON writer's
// business (U+FFFD) and pass here as they are.
TEST(OutputTest, LineBreaksAndControlsAreBlankedOrEscaped) {
  const struct {
    std::string text, line, escaped;
  } cases[] = {
      {"one\r\ntwo", "one two", "one\\r\\ntwo"},
      {"tab\there\x1B[31m\x7F", "tab here [31m ", "tab\\there\\x1B[31m\\x7F"},
      {"v\vf\f", "v f ", "v\\x0Bf\\x0C"},
      // NEL and the other C1 controls (CSI, U+009B, drives a terminal),
      // the line and the paragraph separator.
      {"a\xC2\x85" "b", "a b", "a\\u0085b"},
      {"c\xC2\x9B" "31m", "c 31m", "c\\u009B31m"},
      {"d\xE2\x80\xA8" "e\xE2\x80\xA9" "f", "d e f", "d\\u2028e\\u2029f"},
      // Their neighbours are ordinary characters.
      {"\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA", "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA",
       "\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA"},
      {"caf\xC3\xA9 \"x\" \\", "caf\xC3\xA9 \"x\" \\", "caf\xC3\xA9 \"x\" \\\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleLine(c.text), c.line) << c.text;
    EXPECT_EQ(EscapeControls(c.text), c.escaped) << c.text;
  }
  // A byte that is not UTF-8 is not mistaken for a control.
  EXPECT_EQ(EscapeControls("\x85\xC2" "a\x01"), "\x85\xC2" "a\\x01");
}

TEST(OutputTest, CsvFieldsFollowRfc4180) {
  EXPECT_EQ(CsvField("plain text"), "plain text");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(CsvField("lf\nonly"), "\"lf\nonly\"");
}

// A record's members as the JSON writers put them down, a value at a time,
// are the library's dump of the whole record: numbers, flags, handles,
// absent values, and texts that need escapes or are not ASCII.
TEST(OutputTest, JsonMembersAreTheLibrarysDumpOfTheRecord) {
  using quendel::FactShape;
  using quendel::FactValue;
  const std::string texts[] = {"Bench window 7", "", "say \"hi\"", "back\\slash", "tab\there\x1B\x7F",
                               "caf\xC3\xA9", "not UTF-8 \xC3(", "~ !#$%&'()*+,-./:;<=>?@[]^_`{|}"};
  for (const std::string& text : texts) {
    WindowRow row;
    for (std::size_t i = 0; i < ListColumns().size(); ++i) {
      // Every shape in turn, with the text where the shape takes one.
      switch (i % 6) {
        case 0: row.push_back({FactShape::Hex, 0x0040000A + static_cast<std::int64_t>(i), {}}); break;
        case 1: row.push_back({FactShape::Integer, i % 2 ? -32768 : 2147483647, {}}); break;
        case 2: row.push_back({FactShape::Boolean, static_cast<std::int64_t>(i % 2), {}}); break;
        case 3: row.push_back({FactShape::Absent, 0, {}}); break;
        case 4: row.push_back({FactShape::Name, 0, "minimized"}); break;
        default: row.push_back({FactShape::Text, 0, text}); break;
      }
    }
    std::string members;
    AppendRowJsonMembers(members, row, 2);
    EXPECT_EQ("{\n" + members + "\n}",
              RowJson(row).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
        << text;
  }
}

}  // namespace
