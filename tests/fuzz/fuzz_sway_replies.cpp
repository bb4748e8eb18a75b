// The readers of sway's IPC replies on any bytes: the tree, the outputs and
// a command's results. Whatever comes, nothing throws or crashes, every
// window read has an id sway could have given, and the windows read are
// matched to toplevels of the same keys one to one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "WaylandInternal.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendel::wayland::detail;
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  const std::vector<SwayView> views = ParseSwayTree(reply);
  std::vector<MatchKey> keys;
  for (const SwayView& v : views) {
    Require(v.conId > 0);
    keys.push_back({v.appId.empty() ? v.xClass : v.appId, v.title});
  }
  // Each window's own key finds a window, and no window is given twice.
  const std::vector<int> match = SwayMatch(keys, views);
  Require(match.size() == keys.size());
  std::set<int> taken;
  for (const int m : match) {
    Require(m >= 0 && m < static_cast<int>(views.size()));
    Require(taken.insert(m).second);
  }

  (void)ParseFocusedOutput(reply);
  (void)SwayCommandSucceeded(reply);
  return 0;
}
