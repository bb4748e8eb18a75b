// The ext toplevel list (ext_foreign_toplevel_list_v1): a window list that
// compositors other than wlroots' offer as well. It tells each toplevel's
// title, app id and a stable identifier, and nothing can be asked of a
// toplevel through it. Where the wlroots list is offered too, its records
// are paired to that list's (PairExt) and lend them their identifiers;
// where it is the only list, its records are the windows. Built only when
// its XML was found.
#include <wayland-client.h>

#include <cstring>

#include "WaylandInternal.h"
#include "ext-foreign-toplevel-list-v1-client-protocol.h"

namespace quendel::wayland {

using namespace detail;
using Impl = WaylandWindowManager::Impl;

namespace {

Toplevel* RecordOf(void* data) { return static_cast<Toplevel*>(data); }

std::string Kept(const char* text) {
  if (text == nullptr) return {};
  return std::string(text, ::strnlen(text, kMaxKeptBytes));
}

void OnClosed(void* data, ext_foreign_toplevel_handle_v1* handle) {
  Toplevel* t = RecordOf(data);
  auto* self = static_cast<Impl*>(t->owner);
  if (self->ExtOnly()) {
    self->Drop(t);
  } else {
    // The wlroots list closes its own record of the window in its turn; its
    // handle and identifier stay until then.
    if (t->partner != nullptr) t->partner->partner = nullptr;
    self->extToplevels.erase(t->order);
  }
  ext_foreign_toplevel_handle_v1_destroy(handle);
}

void OnDone(void* data, ext_foreign_toplevel_handle_v1*) {
  Toplevel* t = RecordOf(data);
  auto* self = static_cast<Impl*>(t->owner);
  if (t->id != 0) self->NoteChanges(t->now, t->pending, t->id);
  t->now = t->pending;
  if (!t->done) self->unassigned = true;
  if (t->partner == nullptr && !self->ExtOnly()) self->unpaired = true;
  t->done = true;
}

void OnTitle(void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
  RecordOf(data)->pending.title = Kept(title);
}

void OnAppId(void* data, ext_foreign_toplevel_handle_v1*, const char* appId) {
  RecordOf(data)->pending.appId = Kept(appId);
}

void OnIdentifier(void* data, ext_foreign_toplevel_handle_v1*, const char* identifier) {
  // At most 32 printable bytes by the protocol; a longer one is cut.
  RecordOf(data)->identifier = identifier == nullptr ? std::string() : std::string(identifier, ::strnlen(identifier, 64));
}

const ext_foreign_toplevel_handle_v1_listener kHandleListener = {OnClosed, OnDone, OnTitle, OnAppId, OnIdentifier};

void OnToplevel(void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
  auto* self = static_cast<Impl*>(data);
  static std::uint64_t announced = 0;
  auto t = std::make_unique<Toplevel>();
  t->order = ++announced;
  t->ext = handle;
  t->owner = self;
  ext_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, t.get());
  auto& records = self->manager == nullptr ? self->toplevels : self->extToplevels;
  records.emplace(t->order, std::move(t));
}

void OnFinished(void* data, ext_foreign_toplevel_list_v1*) {
  auto* self = static_cast<Impl*>(data);
  if (self->ExtOnly() && self->reason.empty()) {
    self->reason = "the Wayland compositor \"" + self->displayName + "\" stopped sending its window list";
  }
}

const ext_foreign_toplevel_list_v1_listener kListListener = {OnToplevel, OnFinished};

}  // namespace

void Impl::AddExtListener(Impl* self, ext_foreign_toplevel_list_v1* list) {
  ext_foreign_toplevel_list_v1_add_listener(list, &kListListener, self);
}

void Impl::DestroyExt() {
  for (auto* records : {&toplevels, &extToplevels}) {
    for (auto& [order, t] : *records) {
      if (t->ext != nullptr) ext_foreign_toplevel_handle_v1_destroy(t->ext);
      t->ext = nullptr;
    }
  }
  extToplevels.clear();
  if (extList != nullptr) ext_foreign_toplevel_list_v1_destroy(extList);
  extList = nullptr;
}

}  // namespace quendel::wayland
