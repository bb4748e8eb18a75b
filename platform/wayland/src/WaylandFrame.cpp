// Highlight frames: each strip of the frame (quendel/FrameStrips.h) is a
// surface of its own on the compositor's overlay layer (wlroots' layer
// shell, zwlr_layer_shell_v1), above every window, anchored to the top left
// corner of the output at the strip's place, filled with one colour from a
// shared-memory buffer. Its input region is empty, so clicks pass through,
// and it never takes the keyboard. Built only with the layer shell's XML
// (QUENDEL_WAYLAND_LAYER); a compositor that does not offer it gets no
// frame (ShowFrame answers 0).
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "WaylandInternal.h"
#include "quendel/FrameStrips.h"
// The generated header is C and names a parameter `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

namespace quendel::wayland {

using namespace detail;
using Impl = WaylandWindowManager::Impl;

namespace {

constexpr std::uint32_t kGetOutputs = 3;

void OnConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t) {
  auto* strip = static_cast<Impl::FrameStripSurface*>(data);
  strip->serial = serial;
  strip->configured = true;
}

void OnClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Impl::FrameStripSurface*>(data)->closed = true; }

const zwlr_layer_surface_v1_listener kLayerListener = {OnConfigure, OnClosed};

// A buffer of width x height pixels of one opaque colour; null when the
// memory cannot be had.
wl_buffer* SolidBuffer(wl_shm* shm, std::int32_t width, std::int32_t height, std::uint32_t rgb) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t size = stride * static_cast<std::size_t>(height);
  const int fd = ::memfd_create("quendel-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) {
    void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels != MAP_FAILED) {
      std::fill_n(static_cast<std::uint32_t*>(pixels), size / 4, 0xFF000000u | rgb);
      ::munmap(pixels, size);
      wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
      buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                         WL_SHM_FORMAT_ARGB8888);
      wl_shm_pool_destroy(pool);
    }
  }
  ::close(fd);
  return buffer;
}

void Destroy(Impl::FrameStripSurface& s) {
  if (s.layer != nullptr) zwlr_layer_surface_v1_destroy(s.layer);
  if (s.surface != nullptr) wl_surface_destroy(s.surface);
  if (s.buffer != nullptr) wl_buffer_destroy(s.buffer);
  s = {};
}

}  // namespace

bool Impl::NoteFrameGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
  OfferedGlobal* offered = nullptr;
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    offered = &offeredCompositor;
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    offered = &offeredShm;
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    offered = &offeredLayerShell;
  } else {
    return false;
  }
  if (offered->name == 0) *offered = {name, version};
  return true;
}

bool Impl::BindFrameGlobals() {
  if (offeredCompositor.name == 0 || offeredShm.name == 0 || offeredLayerShell.name == 0) return false;
  if (compositor == nullptr) {
    compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, offeredCompositor.name, &wl_compositor_interface, 1));
  }
  if (shm == nullptr) {
    shm = static_cast<wl_shm*>(wl_registry_bind(registry, offeredShm.name, &wl_shm_interface, 1));
  }
  if (layerShell == nullptr) {
    const std::uint32_t version = std::min<std::uint32_t>(offeredLayerShell.version, 1);
    layerShell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, offeredLayerShell.name, &zwlr_layer_shell_v1_interface, version));
  }
  return compositor != nullptr && shm != nullptr && layerShell != nullptr;
}

// The output a layer surface without an output named goes on is the one
// that has the focus; sway's outputs tell where it is in the layout. None
// without sway's IPC.
std::optional<TRect> Impl::FocusedOutput() {
  std::string reply;
  if (!SwayRequest(kGetOutputs, {}, reply)) return std::nullopt;
  return ParseFocusedOutput(reply);
}

std::uintptr_t Impl::ShowFrame(TRect rect, std::int32_t thickness) {
  if (!Ok() || !BindFrameGlobals()) return 0;
  const std::optional<TRect> output = FocusedOutput();
  if (!output) return 0;
  auto strips = std::make_unique<std::vector<FrameStripSurface>>();
  const auto fail = [&] {
    for (FrameStripSurface& s : *strips) Destroy(s);
    return std::uintptr_t{0};
  };
  strips->reserve(4);
  struct Placed {
    std::int32_t left, top, width, height;
  };
  std::vector<Placed> placed;
  for (const wm::FrameStrip& s : wm::FrameStrips(rect, thickness)) {
    // Only the part on the output is drawn: a layer surface stays on its
    // output, and a buffer the size of a far-off strip would be wasted.
    const std::int64_t left = std::max<std::int64_t>(s.x, output->Left);
    const std::int64_t top = std::max<std::int64_t>(s.y, output->Top);
    const std::int64_t right = std::min<std::int64_t>(s.x + s.width, output->Right);
    const std::int64_t bottom = std::min<std::int64_t>(s.y + s.height, output->Bottom);
    if (right <= left || bottom <= top) continue;
    placed.push_back({static_cast<std::int32_t>(left - output->Left), static_cast<std::int32_t>(top - output->Top),
                      static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)});
  }
  if (placed.empty()) return 0;
  for (const Placed& p : placed) {
    FrameStripSurface& s = strips->emplace_back();
    s.surface = wl_compositor_create_surface(compositor);
    wl_region* nothing = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(s.surface, nothing);  // clicks go through
    wl_region_destroy(nothing);
    s.layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                    "quendel-highlight");
    zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
    zwlr_layer_surface_v1_set_size(s.layer, static_cast<std::uint32_t>(p.width), static_cast<std::uint32_t>(p.height));
    zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(s.layer, p.top, 0, 0, p.left);
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);  // placed as asked, whatever panels there are
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, 0);
    wl_surface_commit(s.surface);
  }
  // The compositor answers each new layer surface with a configure; only
  // then may it have a buffer.
  if (!RoundTrip()) return fail();
  for (std::size_t i = 0; i < strips->size(); ++i) {
    FrameStripSurface& s = (*strips)[i];
    if (!s.configured || s.closed) return fail();
    zwlr_layer_surface_v1_ack_configure(s.layer, s.serial);
    s.buffer = SolidBuffer(shm, placed[i].width, placed[i].height, wm::kFrameRgb);
    if (s.buffer == nullptr) return fail();
    wl_surface_attach(s.surface, s.buffer, 0, 0);
    wl_surface_damage(s.surface, 0, 0, placed[i].width, placed[i].height);
    wl_surface_commit(s.surface);
  }
  if (!RoundTrip()) return fail();
  const std::uintptr_t id = nextFrame++;
  frames[id] = std::move(strips);
  return id;
}

void Impl::HideFrame(std::uintptr_t frame) {
  const auto found = frames.find(frame);
  if (found == frames.end()) return;
  for (FrameStripSurface& s : *found->second) Destroy(s);
  frames.erase(found);
  if (Ok()) wl_display_flush(display);
}

void Impl::DestroyFrames() {
  for (auto& [id, strips] : frames) {
    for (FrameStripSurface& s : *strips) Destroy(s);
  }
  frames.clear();
  // Its destroy request is of version 3; the proxy alone goes at version 1.
  if (layerShell != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell));
  if (shm != nullptr) wl_shm_destroy(shm);
  if (compositor != nullptr) wl_compositor_destroy(compositor);
  layerShell = nullptr;
  shm = nullptr;
  compositor = nullptr;
}

}  // namespace quendel::wayland
