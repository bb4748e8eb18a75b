// Texts the backend hands out. A Wayland client may send any bytes as its
// title or app id; the backend's "ANSI code page" is UTF-8, so every text
// handed out is made valid UTF-8 here and the library converts from there.
#include <cstring>

#include "WaylandInternal.h"
#include "quendel/utf.h"

namespace quendel::wayland::detail {

std::string HandOut(std::string_view bytes, std::size_t maxBytes) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const std::string valid = utf::ValidUtf8(bytes);
  return std::string(utf::CutUtf8(valid, maxBytes));
}

}  // namespace quendel::wayland::detail
