// Refresh over simulated desktops of growing size, with no filter, a class
// filter and a text filter. Reports time per window and the peak heap use
// during one Refresh (on top of the desktop itself).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "quendel/Quendel.h"
#include "quendel/sim/SimDesktop.h"

namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
}  // namespace

// Counts live heap bytes, so a benchmark can report its peak.
void* operator new(std::size_t n) {
  void* p = std::malloc(n + sizeof(std::max_align_t));
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  const std::size_t live = g_live.fetch_add(n) + n;
  std::size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - sizeof(std::max_align_t);
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace quendel;

// n windows: top-level frames with eight children each, one of which has a
// child of its own. One window in ten is an "Edit".
void Populate(sim::SimDesktop& desk, int n) {
  int made = 0;
  int top = 0;
  while (made < n) {
    const WindowHandle frame =
        desk.CreateTopLevel("Frame", "Window number " + std::to_string(top++), {0, 0, 640, 480});
    ++made;
    WindowHandle last = frame;
    for (int c = 0; c < 8 && made < n; ++c, ++made) {
      const bool edit = made % 10 == 0;
      last = desk.CreateChild(c == 7 ? last : frame, edit ? "Edit" : "Button",
                              "control " + std::to_string(made), {c, c, c + 50, c + 20});
    }
  }
}

enum Filter { None, Class, Text };

void BM_Refresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto filter = static_cast<Filter>(state.range(1));
  sim::SimDesktop desk;
  desk.SetJournaling(false);
  Populate(desk, n);
  wm::ScopedWindowManager scope(desk);
  TQuendel q;
  if (filter == Class) {
    q.SetSearchClass("edit");
    q.SetSearchFilters({sfClass});
  } else if (filter == Text) {
    q.SetSearchText("NUMBER 7");
    q.SetSearchFilters({sfText});
  }
  q.Clear();
  const std::size_t base = g_live.load();
  g_peak.store(base);
  for (auto _ : state) {
    q.Refresh();
    benchmark::DoNotOptimize(q.Count());
  }
  state.counters["windows"] = n;
  state.counters["kept"] = q.Count();
  state.counters["ns_per_window"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_heap_KiB"] = static_cast<double>(g_peak.load() - base) / 1024.0;
  state.SetItemsProcessed(state.iterations() * n);
}

// The same walk over the simulated desktop with a callback that does
// nothing: what the desktop itself costs, to set the component against.
wm::BOOL CountWindow(WindowHandle, std::intptr_t lParam) {
  ++*reinterpret_cast<std::int64_t*>(lParam);
  return 1;
}

wm::BOOL CountTopLevel(WindowHandle h, std::intptr_t lParam) {
  ++*reinterpret_cast<std::int64_t*>(lParam);
  wm::EnumChildWindows(h, &CountWindow, lParam);
  return 1;
}

void BM_DesktopWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sim::SimDesktop desk;
  desk.SetJournaling(false);
  Populate(desk, n);
  wm::ScopedWindowManager scope(desk);
  std::int64_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    wm::EnumWindows(&CountTopLevel, reinterpret_cast<std::intptr_t>(&seen));
    benchmark::DoNotOptimize(seen);
  }
  state.counters["windows"] = static_cast<double>(seen);
  state.counters["ns_per_window"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DesktopWalk)->ArgName("windows")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Refresh)
    ->ArgNames({"windows", "filter"})
    ->ArgsProduct({{1000, 10000, 100000}, {None, Class, Text}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
