#include "output.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "quendel/utf.h"

namespace quendel::cli {

namespace {

// Calls `each(character, bytes)` for every character of a UTF-8 text, and
// `each(std::nullopt, byte)` for each byte that is not part of one.
template <typename Each>
void ForEachCharacter(std::string_view text, Each each) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf::SequenceLength(text.substr(i));
    if (length == 0) {
      each(std::optional<char32_t>(), text.substr(i, 1));
      ++i;
      continue;
    }
    const std::string_view bytes = text.substr(i, length);
    each(std::optional<char32_t>(utf::DecodeSequence(bytes)), bytes);
    i += length;
  }
}

}  // namespace

void HeldOutput::WriteTo(std::ostream& out) {
  for (std::size_t i = 0; i < blocks_.size() && out; ++i) {
    const bool last = i + 1 == blocks_.size();
    const std::size_t bytes = last ? static_cast<std::size_t>(pptr() - pbase()) : BlockBytes;
    out.write(blocks_[i].get(), static_cast<std::streamsize>(bytes));
    blocks_[i].reset();
  }
  blocks_.clear();
  setp(nullptr, nullptr);
}

HeldOutput::int_type HeldOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char* block = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(BlockBytes)).get();
  setp(block, block + BlockBytes);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::string SingleLine(std::string_view text) {
  const std::string line = quendel::SingleLine(text);
  std::string result;
  result.reserve(line.size());
  ForEachCharacter(line, [&result](std::optional<char32_t> c, std::string_view bytes) {
    if (c && IsControlCharacter(*c)) {
      result += ' ';
    } else {
      result += bytes;
    }
  });
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string EscapeControls(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  ForEachCharacter(text, [&result](std::optional<char32_t> c, std::string_view bytes) {
    if (c == U'\\') {
      result += "\\\\";
      return;
    }
    if (!c || !IsControlCharacter(*c)) {
      result += bytes;
      return;
    }
    char buffer[8];
    switch (*c) {
      case '\n': result += "\\n"; return;
      case '\r': result += "\\r"; return;
      case '\t': result += "\\t"; return;
      default:
        // One byte in \xNN; the controls and separators beyond ASCII by
        // their code point, \u0085.
        if (*c < 0x80) {
          std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(*c));
        } else {
          std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(*c));
        }
        result += buffer;
    }
  });
  return result;
}

std::string CsvField(std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string result = "\"";
  for (const char c : field) {
    if (c == '"') result += '"';
    result += c;
  }
  result += '"';
  return result;
}

void WriteCsvRecord(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << CsvField(fields[i]);
  }
  out << "\r\n";
}

std::size_t DisplayWidth(std::string_view text) { return utf::CodePointCount(text); }

void WriteTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size(), 0);
  const auto measure = [&widths](const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
  };
  measure(header);
  for (const auto& row : rows) measure(row);

  std::string line;
  const auto write = [&](const std::vector<std::string>& row) {
    line.clear();
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    line += '\n';
    out << line;
  };
  write(header);
  for (const auto& row : rows) write(row);
}

}  // namespace quendel::cli
