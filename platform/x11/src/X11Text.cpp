#include "quendel/x11/X11Text.h"

namespace quendel::x11::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at s[i]. Returns its length (1 to 4) and
// stores the code point, or returns 0 when the bytes there are not a valid
// character (then exactly one byte is to be skipped).
std::size_t Decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::size_t EncodedLength(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

void Encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Appends cp unless that would make `out` longer than maxBytes; false then.
bool Append(std::string& out, char32_t cp, std::size_t maxBytes) {
  const std::size_t n = EncodedLength(cp);
  if (out.size() + n > maxBytes) return false;
  char buf[4];
  Encode(cp, buf);
  out.append(buf, n);
  return true;
}

}  // namespace

std::size_t Utf8Prefix(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8.size();
  std::size_t n = maxBytes;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  return n;
}

std::string SanitizeUtf8(std::string_view bytes, std::size_t maxBytes) {
  std::string out;
  out.reserve(bytes.size() < maxBytes ? bytes.size() : maxBytes);
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\0') {
    char32_t cp;
    std::size_t len = Decode(bytes, i, cp);
    if (len == 0) {
      cp = kReplacement;
      len = 1;
    }
    if (!Append(out, cp, maxBytes)) break;
    i += len;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes, std::size_t maxBytes) {
  std::string out;
  for (char ch : bytes) {
    if (ch == '\0') break;
    if (!Append(out, static_cast<unsigned char>(ch), maxBytes)) break;
  }
  return out;
}

std::string CompoundTextToUtf8(std::string_view bytes, std::size_t maxBytes) {
  std::string out;
  enum class Set { Ascii, Latin1High, Unknown };
  Set gl = Set::Ascii;
  Set gr = Set::Latin1High;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n && bytes[i] != '\0') {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {  // ESC: a designation or an extended segment
      // Collect intermediate bytes (0x20-0x2F) and the final byte.
      std::size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) <= 0x2F) {
        ++j;
      }
      if (j >= n) break;  // cut short: drop the rest
      const std::string_view seq = bytes.substr(i + 1, j - i);
      i = j + 1;
      if (seq == "%G") {
        // UTF-8 up to ESC % @ (or the end).
        std::size_t end = bytes.find("\x1b%@", i);
        if (end == std::string_view::npos) end = n;
        const std::string part = SanitizeUtf8(bytes.substr(i, end - i), maxBytes - out.size());
        out += part;
        i = (end == n) ? n : end + 3;
      } else if (seq.size() == 2 && seq[0] == '(') {  // 94-set into GL
        gl = (seq[1] == 'B' || seq[1] == 'J') ? Set::Ascii : Set::Unknown;
      } else if (seq.size() == 2 && seq[0] == '-') {  // 96-set into GR
        gr = seq[1] == 'A' ? Set::Latin1High : Set::Unknown;
      } else if (seq.size() == 2 && seq[0] == ')') {  // 94-set into GR
        gr = Set::Unknown;
      } else if (seq.size() == 3 && seq[0] == '$') {  // multi-byte set
        if (seq[1] == '(') gl = Set::Unknown;
        if (seq[1] == ')') gr = Set::Unknown;
      }
      // Anything else (including ESC % / extended segments) is skipped.
      continue;
    }
    if (b == 0x9B) {  // CSI: direction; skip to its final byte
      ++i;
      while (i < n && !(static_cast<unsigned char>(bytes[i]) >= 0x40 &&
                        static_cast<unsigned char>(bytes[i]) <= 0x7E)) {
        ++i;
      }
      ++i;
      continue;
    }
    char32_t cp;
    if (b < 0x20) {
      cp = (b == '\n' || b == '\t') ? b : kReplacement;
    } else if (b < 0x80) {
      cp = gl == Set::Ascii ? b : kReplacement;
    } else if (b < 0xA0) {
      cp = kReplacement;
    } else {
      cp = gr == Set::Latin1High ? b : kReplacement;
    }
    if (!Append(out, cp, maxBytes)) break;
    ++i;
  }
  return out;
}

bool Utf8ToLatin1(std::string_view utf8, std::string& latin1) {
  latin1.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    const std::size_t len = Decode(utf8, i, cp);
    if (len == 0 || cp > 0xFF) return false;
    latin1.push_back(static_cast<char>(cp));
    i += len;
  }
  return true;
}

std::string Utf8ToCompoundText(std::string_view utf8) {
  std::string out;
  bool inUtf8 = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    std::size_t len = Decode(utf8, i, cp);
    if (len == 0) {
      cp = kReplacement;
      len = 1;
    }
    const bool latin = cp <= 0xFF && cp != 0 &&
                       (cp >= 0x20 || cp == '\n' || cp == '\t') && !(cp >= 0x7F && cp < 0xA0);
    if (latin) {
      if (inUtf8) {
        out += "\x1b%@";
        inUtf8 = false;
      }
      out.push_back(static_cast<char>(cp));
    } else {
      if (!inUtf8) {
        out += "\x1b%G";
        inUtf8 = true;
      }
      char buf[4];
      Encode(cp, buf);
      out.append(buf, EncodedLength(cp));
    }
    i += len;
  }
  if (inUtf8) out += "\x1b%@";
  return out;
}

}  // namespace quendel::x11::text
