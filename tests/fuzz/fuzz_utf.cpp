// The UTF-8 / UTF-16 conversions on any bytes: what goes through UTF-16
// comes back byte for byte, and the valid-UTF-8 forms are valid, stable
// and unchanged where the input already was valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quendel/utf.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// True when the UTF-16 text has no lone surrogate.
bool WellFormed(std::u16string_view w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char16_t u = w[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendel::utf;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Any bytes through UTF-16 and back.
  Require(Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes);

  const std::string valid = ValidUtf8(bytes);
  Require(IsValidUtf8(valid));
  Require(ValidUtf8(valid) == valid);
  Require(IsValidUtf8(bytes) == (valid == bytes));
  // Only whole characters are cut off.
  const std::size_t limit = size / 2;
  const std::string_view cut = CutUtf8(valid, limit);
  Require(cut.size() <= limit && valid.compare(0, cut.size(), cut) == 0);
  Require(IsValidUtf8(cut));
  Require(cut.size() == valid.size() ||
          cut.size() + SequenceLength(std::string_view(valid).substr(cut.size())) > limit);
  std::size_t leads = 0;
  for (const char c : valid) leads += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  Require(CodePointCount(valid) == leads);

  // The same bytes as UTF-16 code units.
  std::u16string wide(size / 2, u'\0');
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::string shown = Utf16ToValidUtf8(wide);
  Require(IsValidUtf8(shown));
  if (WellFormed(wide)) {
    Require(Utf16ToUtf8(wide) == shown);
    Require(Utf8ToUtf16(shown) == wide);
  }
  return 0;
}
