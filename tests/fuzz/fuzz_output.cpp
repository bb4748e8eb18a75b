// quendel's output of arbitrary window texts reads back: `list` and `info`
// as JSON (by nlohmann::json, which refuses invalid UTF-8) and as CSV (by
// the RFC 4180 reader below) give each text and class name whole; the
// list's table keeps one line per window with the one-line text in the
// last column; the tree's table keeps one line per window with texts that
// unescape to the originals.
//
// The input describes a small desktop: its code page, then for each window
// its parent (a top-level window or a child of an earlier one), class name
// and text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop.h"
#include "output.h"
#include "quendel/WindowText.h"
#include "quendel/sim/SimDesktop.h"
#include "quendel/utf.h"
#include "quendel_cli.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Output {
  int code;
  std::string out, err;
};

Output Run(std::vector<std::string> args) {
  args.insert(args.begin(), "quendel");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = quendel::cli::RunQuendel(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// RFC 4180: records end with CRLF; a quoted field may hold anything, a
// doubled quote standing for one. Fails on anything else.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      ++i;
      for (;;) {
        Require(i < text.size());
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != '\r') {
        Require(text[i] != '"' && text[i] != '\n');
        field += text[i++];
      }
    }
    Require(i < text.size());
    record.push_back(std::move(field));
    field.clear();
    if (text[i] == ',') {
      ++i;
      continue;
    }
    Require(text.compare(i, 2, "\r\n") == 0);
    i += 2;
    records.push_back(std::move(record));
    record.clear();
  }
  return records;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    Require(end != std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The part of a valid UTF-8 line from code point `from` to code point `to`
// (npos: the end).
std::string Columns(const std::string& line, std::size_t from, std::size_t to) {
  std::size_t point = 0, begin = line.size(), end = line.size();
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (point == from) begin = std::min(begin, i);
    if (point == to) end = std::min(end, i);
    ++point;
  }
  Require(begin <= end);
  return line.substr(begin, end - begin);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    Require(i + 1 < s.size());
    const char c = s[++i];
    if (c == '\\') out += '\\';
    else if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == 't') out += '\t';
    else if (c == 'u') {
      Require(i + 4 < s.size());
      quendel::utf::AppendUtf8(out, static_cast<char32_t>(std::stoi(s.substr(i + 1, 4), nullptr, 16)));
      i += 4;
    } else {
      Require(c == 'x' && i + 2 < s.size());
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

struct Expected {
  std::string handle, klass, text;  // valid UTF-8, as shown
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendel;
  FuzzedDataProvider input(data, size);
  sim::SimDesktop desk;
  desk.SetJournaling(false);
  desk.SetCodePage(input.PickValueInArray<std::uint32_t>({wm::CP_UTF8, 1252, 1251}));
  wm::ScopedWindowManager scope(desk);

  std::vector<WindowHandle> handles;
  const int count = input.ConsumeIntegralInRange(1, 6);
  for (int i = 0; i < count; ++i) {
    const int parent = input.ConsumeIntegralInRange(0, i);  // 0: top-level
    const std::string klass = input.ConsumeRandomLengthString(64);
    const std::string text = input.ConsumeRandomLengthString(2048);
    handles.push_back(parent == 0
                          ? desk.CreateTopLevel(klass, text, {0, 0, 10, 10})
                          : desk.CreateChild(handles[static_cast<std::size_t>(parent - 1)], klass,
                                             text, {0, 0, 5, 5}));
  }
  // What a window shows: its text up to a NUL, in valid UTF-8.
  const auto shown = [&desk](WindowHandle h) {
    const sim::WindowSetup& setup = desk.Find(h)->setup;
    const auto upToNul = [](const std::string& s) { return s.substr(0, s.find('\0')); };
    return Expected{Hex8(h), WindowTextToUtf8(upToNul(setup.className)),
                    WindowTextToUtf8(upToNul(setup.text))};
  };
  // The enumeration order: top-level windows, each followed by its
  // descendants. The list gives every window once.
  const Output json = Run({"list", "--format", "json"});
  Require(json.code == 0 && json.err.empty());
  const nlohmann::json rows = nlohmann::json::parse(json.out);
  Require(rows.size() == handles.size());
  std::vector<Expected> expected;
  for (const auto& row : rows) {
    const auto handle = cli::ParseHandle(row.at("handle").get<std::string>());
    Require(handle && desk.Find(*handle) != nullptr);
    expected.push_back(shown(*handle));
    Require(row.at("class") == expected.back().klass);
    Require(row.at("text") == expected.back().text);
  }

  const Output csv = Run({"list", "--format", "csv"});
  Require(csv.code == 0);
  const auto records = ReadCsv(csv.out);
  Require(records.size() == handles.size() + 1 && records[0] == cli::RowHeader());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Require(records[i + 1].size() == records[0].size());
    Require(records[i + 1][0] == expected[i].handle);
    Require(records[i + 1][3] == expected[i].klass);
    Require(records[i + 1][4] == expected[i].text);
  }

  // The table: columns start where their header names start; the class is
  // the fourth, the text the last.
  const Output table = Run({"list"});
  Require(table.code == 0);
  const auto lines = Lines(table.out);
  Require(lines.size() == handles.size() + 1);
  const std::string& header = lines[0];
  const std::size_t classAt = header.find("CLASS"), leftAt = header.find("LEFT"),
                    textAt = header.find("TEXT");
  Require(classAt != std::string::npos && leftAt != std::string::npos &&
          textAt != std::string::npos);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& line = lines[i + 1];
    Require(utf::IsValidUtf8(line));
    Require(line.compare(0, 8, expected[i].handle) == 0);
    Require(TrimRight(Columns(line, classAt, leftAt)) ==
            TrimRight(cli::SingleLine(expected[i].klass)));
    Require(Columns(line, textAt, std::string::npos) == cli::SingleLine(expected[i].text));
  }

  // The tree's table: one line per window, in tree order.
  const Output tree = Run({"tree"});
  Require(tree.code == 0);
  const auto treeLines = Lines(tree.out);
  Require(treeLines.size() == handles.size() + 1 && treeLines[0] == "Desktop");
  for (std::size_t i = 1; i < treeLines.size(); ++i) {
    const std::string& line = treeLines[i];
    const std::size_t at = line.find_first_not_of(' ');
    Require(at != std::string::npos && at % 2 == 0 && line.size() > at + 10);
    const auto handle = cli::ParseHandle(line.substr(at, 8));
    Require(handle && desk.Find(*handle) != nullptr);
    const Expected e = shown(*handle);
    Require(line.substr(at + 8) == " \"" + cli::EscapeControls(e.text) + "\" [" +
                                       cli::EscapeControls(e.klass) + "]");
    Require(Unescape(cli::EscapeControls(e.text)) == e.text);
  }

  // One window in full.
  const Output info = Run({"info", expected.back().handle, "--format", "json"});
  Require(info.code == 0);
  const nlohmann::json object = nlohmann::json::parse(info.out).at(0);
  Require(object.at("text") == expected.back().text && object.at("class") == expected.back().klass);
  const auto infoCsv = ReadCsv(Run({"info", expected.back().handle, "--format", "csv"}).out);
  Require(infoCsv.size() == 2 && infoCsv[0].size() == infoCsv[1].size());
  return 0;
}
