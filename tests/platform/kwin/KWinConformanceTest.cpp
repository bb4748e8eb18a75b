// The KWin backend passes the backend conformance suite on the running
// KWin, with quendel_wl_client windows (WlClientBackend.h).
#include "../wayland/WlClientBackend.h"
#include "quendel/kwin/KWinWindowManager.h"

namespace {

std::unique_ptr<quendel::conformance::Backend> MakeKWinBackend() {
  return std::make_unique<quendel::wltest::WlClientBackend>(quendel::kwin::CreateKWinWindowManager(),
                                                            "quendel-conformance");
}

}  // namespace

using quendel::conformance::BackendConformance;
INSTANTIATE_TEST_SUITE_P(KWin, BackendConformance, ::testing::Values(&MakeKWinBackend),
                         [](const ::testing::TestParamInfo<quendel::conformance::BackendFactory>&) {
                           return std::string("KWin");
                         });
