// The main window's search over simulated desktops of 1,000 and 10,000
// windows: the component's enumeration, the count label, the list and the
// tree, as one press of "Find windows" does it (offscreen, nothing painted).
//
// For comparison, ParentScanPerNode does only the parent reads of a tree
// builder that scans the whole list once per node, reading every parent
// afresh: n + 1 scans of n reads.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "QuendelMain.h"
#include "quendel/sim/SimDesktop.h"

namespace {

using namespace quendel;

// A desktop of `windows` windows: top-level windows with nine controls
// each, two of them nested one level deeper.
void Populate(sim::SimDesktop& desk, int windows) {
  for (int made = 0; made < windows;) {
    const WindowHandle top = desk.CreateTopLevel("Frame", "Window " + std::to_string(made),
                                                 {10, 10, 400, 300});
    ++made;
    WindowHandle panel = 0;
    for (int c = 0; c < 9 && made < windows; ++c, ++made) {
      const WindowHandle parent = (c >= 7 && panel != 0) ? panel : top;
      const WindowHandle child =
          desk.CreateChild(parent, "Button", "Control " + std::to_string(made), {c, c, 50, 20});
      if (c == 0) panel = child;
    }
  }
  desk.SetJournaling(false);
}

void FullSearch(benchmark::State& state) {
  sim::SimDesktop desk;
  wm::ScopedWindowManager scope{desk};
  Populate(desk, static_cast<int>(state.range(0)));
  demo::TfrmQuendelMain form;
  for (auto _ : state) {
    form.eveRefresh();
    benchmark::DoNotOptimize(form.trvWindows->topLevelItemCount());
  }
  if (form.lsvWindows->topLevelItemCount() != state.range(0)) state.SkipWithError("row count");
  state.counters["windows"] = static_cast<double>(state.range(0));
}
BENCHMARK(FullSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void ParentScanPerNode(benchmark::State& state) {
  sim::SimDesktop desk;
  wm::ScopedWindowManager scope{desk};
  Populate(desk, static_cast<int>(state.range(0)));
  TQuendel q;
  q.Refresh();
  for (auto _ : state) {
    std::size_t matches = 0;
    const std::int32_t n = q.Count();
    for (std::int32_t node = -1; node < n; ++node) {
      const WindowHandle handle = node < 0 ? 0 : q.Items(node)->Handle();
      for (std::int32_t i = 0; i < n; ++i) matches += q.Items(i)->ParentHandle() == handle;
    }
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(ParentScanPerNode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
