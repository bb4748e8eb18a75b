// A host program built against the installed package: enumerates a
// simulated desktop through TQuendel and prints what it found.
#include <iostream>

#include <quendel/Quendel.h>
#include <quendel/sim/SimDesktop.h>

int main() {
  quendel::sim::SimDesktop desk;
  const auto frame = desk.CreateTopLevel("HostFrame", "Host Frame", {0, 0, 200, 100});
  desk.CreateChild(frame, "Button", "OK", {5, 5, 50, 25});
  desk.CreateTopLevel("HostPopup", "Owned", {10, 10, 60, 60}, frame);
  quendel::wm::ScopedWindowManager scope(desk);

  quendel::TQuendel finder;
  finder.Refresh();
  std::cout << "found " << finder.Count() << " windows:";
  for (int i = 0; i < finder.Count(); ++i) std::cout << (i ? ", " : " ") << finder.Items(i)->Text();
  std::cout << "\n";
  return finder.Count() == 3 ? 0 : 1;
}
