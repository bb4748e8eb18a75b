#include "DemoConvert.h"

#include "quendel/TextForms.h"
#include "quendel/WindowText.h"

namespace quendel::demo {

std::string ToHex(std::int32_t value) { return Hex8(value); }

QString MakeSingleLine(const QString& s) {
  const std::u16string line =
      SingleLine(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                     static_cast<std::size_t>(s.size())));
  return QString(reinterpret_cast<const QChar*>(line.data()), static_cast<qsizetype>(line.size()));
}

namespace {

[[noreturn]] void ThrowNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t StrToInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) ThrowNotInteger(text);

  if (text[i] == '$') {
    ++i;
    if (i == text.size()) ThrowNotInteger(text);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) ThrowNotInteger(text);
      value = value * 16 + static_cast<std::uint64_t>(d);
      if (value > 0xFFFFFFFFull) ThrowNotInteger(text);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == text.size()) ThrowNotInteger(text);
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') ThrowNotInteger(text);
    value = value * 10 + (c - '0');
    // -2147483648 is refused as well: the magnitude stays within int32.
    if (value > 2147483647) ThrowNotInteger(text);
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

QString FromWindowText(const std::string& text) {
  // Unit for unit: QString::fromUtf16 would take a leading U+FEFF for a
  // byte order mark and drop it.
  const std::u16string units = WindowTextToUtf16(text);
  return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string ToWindowText(const QString& text) {
  return WindowTextFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}

}  // namespace quendel::demo
