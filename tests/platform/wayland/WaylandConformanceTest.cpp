// The Wayland backend passes the backend conformance suite on the running
// compositor, with quendel_wl_client windows (WlClientBackend.h); they
// float (the test configuration floats app ids holding "float"), so that
// one coming and going does not re-tile another.
#include "WlClientBackend.h"
#include "quendel/wayland/WaylandWindowManager.h"

namespace {

std::unique_ptr<quendel::conformance::Backend> MakeWaylandBackend() {
  return std::make_unique<quendel::wltest::WlClientBackend>(quendel::wayland::CreateWaylandWindowManager(),
                                                            "quendel-float-conformance");
}

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(Wayland, BackendConformance, ::testing::Values(&MakeWaylandBackend),
                         [](const ::testing::TestParamInfo<quendel::conformance::BackendFactory>&) {
                           return std::string("Wlroots");
                         });
