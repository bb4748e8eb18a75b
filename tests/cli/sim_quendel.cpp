// quendel on a simulated desktop, for tests that read its output with other
// programs: `quendel_sim DEPTH ARGS...` runs `quendel ARGS...` on a desktop
// of one chain of DEPTH windows (a top-level window, each further window a
// child of the one before), with texts that need escaping in every format.
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "quendel/sim/SimDesktop.h"
#include "quendel_cli.h"

int main(int argc, char** argv) {
  int depth = 0;
  const std::string_view first = argc > 1 ? argv[1] : "";
  const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), depth);
  if (argc < 2 || ec != std::errc() || end != first.data() + first.size() || depth < 1) {
    std::cerr << "usage: quendel_sim DEPTH [quendel arguments]\n";
    return 2;
  }
  quendel::sim::SimDesktop desk;
  desk.SetCodePage(quendel::wm::CP_UTF8);
  desk.SetJournaling(false);
  quendel::WindowHandle parent =
      desk.CreateTopLevel("Chain", "level 1 \"top\"", {0, 0, 5000, 5000});
  for (int level = 2; level <= depth; ++level) {
    const std::string text = "level " + std::to_string(level) + " a\\b,\"c\"\r\n\xFF";
    parent = desk.CreateChild(parent, "Link", text, {1, 1, 5000 - level, 5000 - level});
  }
  quendel::wm::ScopedWindowManager scope(desk);
  std::vector<const char*> args{"quendel"};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  std::ios::sync_with_stdio(false);
  return quendel::cli::RunQuendel(static_cast<int>(args.size()), args.data(), std::cout, std::cerr);
}
