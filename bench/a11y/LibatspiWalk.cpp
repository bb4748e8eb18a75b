// The same whole-tree read through libatspi, the field's C library (what
// pyatspi wraps), for the benchmark's third column: role, name, states and
// screen extents of every element of one process's application, asked the
// way libatspi asks (one call after the other, with its own cache).
//   quendel_libatspi_walk PID      prints elements and ms
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

namespace {

int Walk(AtspiAccessible* node, std::set<std::pair<std::string, std::string>>* seen, int depth) {
  int count = 0;
  const gint children = atspi_accessible_get_child_count(node, nullptr);
  for (gint i = 0; i < children; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    const AtspiObject* object = ATSPI_OBJECT(child);
    const char* bus = object->app != nullptr ? object->app->bus_name : nullptr;
    const bool fresh = seen->emplace(bus != nullptr ? bus : "", object->path != nullptr ? object->path : "").second;
    if (fresh) {
      ++count;
      atspi_accessible_get_role(child, nullptr);
      g_free(atspi_accessible_get_name(child, nullptr));
      g_object_unref(atspi_accessible_get_state_set(child));
      if (AtspiComponent* component = atspi_accessible_get_component_iface(child)) {
        g_free(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr));
        g_object_unref(component);
      }
      count += Walk(child, seen, depth + 1);
    }
    g_object_unref(child);
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quendel_libatspi_walk PID\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  if (atspi_init() < 0) return 1;
  const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
  AtspiAccessible* desktop = atspi_get_desktop(0);
  int count = -1;
  const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (gint i = 0; i < apps && count < 0; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == pid) {
      std::set<std::pair<std::string, std::string>> seen;
      count = Walk(app, &seen, 1);
    }
    g_object_unref(app);
  }
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (count < 0) return 1;
  std::printf("%d %.1f\n", count, ms);
  return 0;
}
