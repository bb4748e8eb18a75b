// The process-wide current accessibility provider, and the native one of
// the build: AT-SPI on Linux (X11 and
// Wayland alike), MSAA on Windows, where those backends are built.
#include <memory>

#include "quendel/a11y.h"

#if defined(QUENDEL_HAVE_ATSPI)
#include "quendel/atspi/AtspiAccessibility.h"
#endif
#if defined(QUENDEL_HAVE_MSAA)
#include "quendel/msaa/MsaaAccessibility.h"
#endif

namespace quendel::a11y {

namespace {

Accessibility* g_current = nullptr;

Accessibility& NativeAccessibility() {
  static const std::unique_ptr<Accessibility> native = []() -> std::unique_ptr<Accessibility> {
#if defined(QUENDEL_HAVE_ATSPI)
    return quendel::atspi::CreateAtspiAccessibility();
#elif defined(QUENDEL_HAVE_MSAA)
    return quendel::msaa::CreateMsaaAccessibility();
#else
    return std::make_unique<NullAccessibility>("this build has no accessibility backend");
#endif
  }();
  return *native;
}

}  // namespace

Accessibility& CurrentAccessibility() {
  if (g_current == nullptr) g_current = &NativeAccessibility();
  return *g_current;
}

ScopedAccessibility::ScopedAccessibility(Accessibility& provider) : previous_(g_current) {
  g_current = &provider;
}

ScopedAccessibility::~ScopedAccessibility() { g_current = previous_; }


}  // namespace quendel::a11y
