#include "quendel/Quendel.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "quendel/WindowText.h"

namespace quendel {

using namespace wm;

namespace {

// Size of the text and class-name buffers: MaxTextLength characters + NUL.
constexpr std::int32_t TextBufferSize = TWindow::MaxTextLength + 1;

// The characters before the first NUL, never more than MaxTextLength, even
// when a window manager fails to terminate the buffer.
std::string BufferText(const char* buffer) {
  return std::string(buffer, ::strnlen(buffer, static_cast<std::size_t>(TWindow::MaxTextLength)));
}

}  // namespace

// ---------------------------------------------------------------- TWindow

bool TWindow::IsValid() const { return FHandle != 0 && IsWindow(FHandle) != 0; }

std::string TWindow::Text() const {
  if (!IsValid()) return {};
  char buffer[TextBufferSize];
  buffer[0] = '\0';
  GetWindowTextA(FHandle, buffer, TextBufferSize);
  return BufferText(buffer);
}

void TWindow::SetText(const std::string& value) const {
  if (!IsValid()) return;
  const std::intptr_t text = value.empty() ? 0 : reinterpret_cast<std::intptr_t>(value.c_str());
  SendMessageA(FHandle, WM_SETTEXT, 0, text);
}

std::string TWindow::WindowClass() const {
  char buffer[TextBufferSize];
  buffer[0] = '\0';
  GetClassNameA(FHandle, buffer, TextBufferSize);
  return BufferText(buffer);
}

TWindowKind TWindow::Kind() const { return (Style() & WS_CHILD) != 0 ? wkControl : wkWindow; }

std::int32_t TWindow::ResourceID() const {
  if (!IsValid()) return 0;
  const std::string text = Text();
  if (text.size() < 2) return 0;
  const auto byteAt = [&text](std::size_t i) -> std::int32_t {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
  };
  if (byteAt(0) != 0xFF) return 0;
  return byteAt(1) + 256 * byteAt(2);
}

TWindowState TWindow::State() const {
  if (IsZoomed(FHandle) != 0) return wsMaximized;
  if (IsIconic(FHandle) != 0) return wsMinimized;
  return wsNormal;
}

void TWindow::SetState(TWindowState value) const {
  if (!IsValid()) return;
  switch (static_cast<std::uint8_t>(value)) {
    case wsNormal:
      ShowWindow(FHandle, IsIconic(FHandle) != 0 ? SW_SHOWNORMAL : SW_RESTORE);
      break;
    case wsMinimized:
      ShowWindow(FHandle, SW_SHOWMINNOACTIVE);
      break;
    case wsMaximized:
      ShowWindow(FHandle, SW_SHOWMAXIMIZED);
      break;
    default:
      break;  // any other byte value does nothing
  }
}

bool TWindow::Visible() const { return IsWindowVisible(FHandle) != 0; }

void TWindow::SetVisible(bool value) const { ShowWindow(FHandle, value ? SW_SHOWNA : SW_HIDE); }

bool TWindow::Enabled() const { return IsWindowEnabled(FHandle) != 0; }

void TWindow::SetEnabled(bool value) const { EnableWindow(FHandle, value ? 1 : 0); }

bool TWindow::StayOnTop() const {
  return (static_cast<std::uint32_t>(GetWindowLongA(FHandle, GWL_EXSTYLE)) & WS_EX_TOPMOST) != 0;
}

void TWindow::SetStayOnTop(bool value) const {
  SetWindowPos(FHandle, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

std::uint32_t TWindow::ProcessID() const {
  std::uint32_t processId = 0;
  GetWindowThreadProcessId(FHandle, &processId);
  return processId;
}

std::string TWindow::ProcessName() const { return ProcessNameOf(ProcessID()); }

std::string TWindow::ProcessNameOf(std::uint32_t processId) {
  if (processId == 0) return {};
  // On the stack and not cleared: the manager says how much it filled in.
  char buffer[TextBufferSize];
  auto size = static_cast<std::uint32_t>(TextBufferSize);
  if (QueryFullProcessImageNameA(processId, buffer, &size) == 0) return {};
  std::string path(buffer, std::min<std::size_t>(size, TextBufferSize));
  // The path is cut after the system's own separator, and only there: on
  // Windows a path may use either slash; elsewhere a backslash is part of a
  // file name (a program may be called back\slash). Looked for in UTF-16,
  // since in a code page with two-byte characters (Shift-JIS) a
  // character's second byte can be a backslash; in UTF-8 no byte of a
  // longer character is ASCII, so there the bytes tell.
#ifdef _WIN32
  constexpr std::u16string_view separators = u"\\/";
  constexpr std::string_view byteSeparators = "\\/";
#else
  constexpr std::u16string_view separators = u"/";
  constexpr std::string_view byteSeparators = "/";
#endif
  if (GetACP() == CP_UTF8) {
    const std::size_t slash = path.find_last_of(byteSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const std::u16string wide = WindowTextToUtf16(path);
  const std::size_t slash = wide.find_last_of(separators);
  return slash == std::u16string::npos ? path : WindowTextFromUtf16(std::u16string_view(wide).substr(slash + 1));
}

std::int32_t TWindow::AppInstance() const { return GetWindowLongA(FHandle, GWL_HINSTANCE); }

WindowHandle TWindow::ParentHandle() const { return GetParent(FHandle); }

std::int32_t TWindow::ControlID() const { return GetWindowLongA(FHandle, GWL_ID); }

std::int32_t TWindow::WindowFunction() const { return GetWindowLongA(FHandle, GWL_WNDPROC); }

std::int32_t TWindow::MenuHandle() const {
  if (GetParent(FHandle) != 0) return 0;
  return static_cast<std::int32_t>(GetMenu(FHandle));
}

std::uint32_t TWindow::Style() const {
  if (!IsValid()) return 0;
  return static_cast<std::uint32_t>(GetWindowLongA(FHandle, GWL_STYLE));
}

std::uint32_t TWindow::ExStyle() const {
  return static_cast<std::uint32_t>(GetWindowLongA(FHandle, GWL_EXSTYLE));
}

std::int32_t TWindow::ClassFunction() const {
  return static_cast<std::int32_t>(GetClassLongA(FHandle, GCL_WNDPROC));
}

std::int32_t TWindow::IconHandle() const {
  return static_cast<std::int32_t>(GetClassLongA(FHandle, GCL_HICON));
}

std::int32_t TWindow::SmallIconHandle() const {
  return static_cast<std::int32_t>(GetClassLongA(FHandle, GCL_HICONSM));
}

std::int32_t TWindow::CursorHandle() const {
  return static_cast<std::int32_t>(GetClassLongA(FHandle, GCL_HCURSOR));
}

std::int32_t TWindow::BrushHandle() const {
  return static_cast<std::int32_t>(GetClassLongA(FHandle, GCL_HBRBACKGROUND));
}

std::uint32_t TWindow::ClassStyle() const { return GetClassLongA(FHandle, GCL_STYLE); }

TRect TWindow::WindowRect() const {
  TRect r{};
  GetWindowRect(FHandle, &r);
  return r;
}

void TWindow::SetWindowRect(const TRect& value) const {
  TRect r = value;
  // A child window is placed in its parent's client coordinates.
  if (Kind() == wkControl) MapWindowPoints(0, ParentHandle(), &r, 2);
  SetWindowPos(FHandle, 0, r.Left, r.Top, WrapSub(r.Right, r.Left), WrapSub(r.Bottom, r.Top),
               SWP_NOZORDER);
}

TRect TWindow::BoundsRect() const {
  TRect r = WindowRect();
  MapWindowPoints(0, ParentHandle(), &r, 2);
  return r;
}

void TWindow::SetBoundsRect(const TRect& value) const {
  TRect r = value;
  MapWindowPoints(ParentHandle(), 0, &r, 2);
  SetWindowRect(r);
}

std::int32_t TWindow::Left() const { return BoundsRect().Left; }

std::int32_t TWindow::Top() const { return BoundsRect().Top; }

std::int32_t TWindow::Width() const {
  const TRect r = BoundsRect();
  return WrapSub(r.Right, r.Left);
}

std::int32_t TWindow::Height() const {
  const TRect r = BoundsRect();
  return WrapSub(r.Bottom, r.Top);
}

void TWindow::SetLeft(std::int32_t value) const {
  TRect r = BoundsRect();
  OffsetRect(&r, WrapSub(value, r.Left), 0);
  SetBoundsRect(r);
}

void TWindow::SetTop(std::int32_t value) const {
  TRect r = BoundsRect();
  OffsetRect(&r, 0, WrapSub(value, r.Top));
  SetBoundsRect(r);
}

void TWindow::SetWidth(std::int32_t value) const {
  TRect r = BoundsRect();
  r.Right = WrapAdd(r.Left, value);
  SetBoundsRect(r);
}

void TWindow::SetHeight(std::int32_t value) const {
  TRect r = BoundsRect();
  r.Bottom = WrapAdd(r.Top, value);
  SetBoundsRect(r);
}

// ------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr) FOwner->Insert(this);
}

TComponent::~TComponent() {
  // Destroy owned components, last created first; each removes itself.
  while (!FComponents.empty()) delete FComponents.back();
  if (FOwner != nullptr) FOwner->Remove(this);
}

TComponent* TComponent::Components(std::int32_t index) const noexcept {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return FComponents[static_cast<std::size_t>(index)];
}

void TComponent::Insert(TComponent* child) { FComponents.push_back(child); }

void TComponent::Remove(TComponent* child) noexcept {
  auto it = std::find(FComponents.begin(), FComponents.end(), child);
  if (it != FComponents.end()) FComponents.erase(it);
}

// --------------------------------------------------------- TCustomQuendel

namespace {

// Carries an exception from an event handler across the window manager's
// enumeration, which may be C code that must not be unwound through, and
// notes a window manager that became unavailable during the walk.
struct EnumContext {
  TCustomQuendel* component;
  std::exception_ptr error;
  bool lost = false;

  // Whether the walk should stop before the window at hand: a handler
  // failed, or the manager has lost its desktop (asked once per window;
  // a backend answers that from its connection state, without a request).
  bool Stop() {
    if (error || lost) return true;
    lost = !CurrentWindowManager().Unavailable().empty();
    return lost;
  }
};

}  // namespace

TCustomQuendel::TCustomQuendel(TComponent* AOwner) : TComponent(AOwner) {}

TCustomQuendel::~TCustomQuendel() { FreeWindows(); }

TWindow* TCustomQuendel::Items(std::int32_t Index) const noexcept {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FWindows[static_cast<std::size_t>(Index)].get();
}

void TCustomQuendel::FreeWindows() noexcept {
  const std::size_t count = FWindows.size();
  for (std::size_t i = 0; i < count; ++i) FWindows[i].reset();
  FWindows.clear();
}

void TCustomQuendel::Clear() {
  if (FEnumerating) {
    // Freeing now would pull windows from under the running enumeration.
    FClearPending = true;
    FRefreshPending = false;
    return;
  }
  FreeWindows();
}

void TCustomQuendel::Refresh() {
  if (Designing()) return;
  if (FEnumerating) {
    FRefreshPending = true;
    FClearPending = false;
    return;
  }

  struct Guard {
    TCustomQuendel& self;
    ~Guard() {
      self.FEnumerating = false;
      self.FRefreshPending = false;
      self.FClearPending = false;
    }
  } guard{*this};
  FEnumerating = true;

  int passes = 0;
  bool complete = true;
  do {
    FRefreshPending = false;
    FClearPending = false;
    complete = Enumerate();
  } while (complete && FRefreshPending && ++passes < MaxRepeats);
  if (FClearPending) FreeWindows();
}

bool TCustomQuendel::Enumerate() {
  FreeWindows();
  EnumContext context{this, nullptr};
  EnumWindows(&TCustomQuendel::EnumWindowsProc, reinterpret_cast<std::intptr_t>(&context));
  if (context.error) std::rethrow_exception(context.error);
  // Also after the walk: the connection may have gone during the reads of
  // the last window, or before the manager called back at all.
  if (context.lost || !CurrentWindowManager().Unavailable().empty()) {
    // What was found is a fragment of the desktop whose windows now read as
    // destroyed ones; the component keeps none of it.
    FreeWindows();
    return false;
  }
  return true;
}

BOOL TCustomQuendel::EnumWindowsProc(WindowHandle handle, std::intptr_t lParam) {
  auto* context = reinterpret_cast<EnumContext*>(lParam);
  if (context->Stop()) return 0;
  try {
    context->component->AddWindow(handle);
  } catch (...) {
    context->error = std::current_exception();
    return 0;
  }
  if (context->Stop()) return 0;
  EnumChildWindows(handle, &TCustomQuendel::EnumChildProc, lParam);
  return context->error || context->lost ? 0 : 1;
}

BOOL TCustomQuendel::EnumChildProc(WindowHandle handle, std::intptr_t lParam) {
  auto* context = reinterpret_cast<EnumContext*>(lParam);
  if (context->Stop()) return 0;
  try {
    context->component->AddWindow(handle);
  } catch (...) {
    context->error = std::current_exception();
    return 0;
  }
  return 1;
}

bool TCustomQuendel::AddWindow(WindowHandle handle) {
  auto window = std::make_unique<TWindow>(handle);
  const bool allow = DoAllowAdd(window.get());
  if (allow) {
    TWindow* kept = window.get();
    FWindows.push_back(std::move(window));
    DoAdd(kept);
  }
  // A rejected window is freed here, as `window` goes out of scope.
  return allow;
}

bool TCustomQuendel::MatchText(const std::string& Pattern, const std::string& Value) const {
  std::string p = Pattern;
  std::string v = Value;
  CharUpperBuffA(p.data(), static_cast<std::uint32_t>(std::min<std::size_t>(p.size(), UINT32_MAX)));
  CharUpperBuffA(v.data(), static_cast<std::uint32_t>(std::min<std::size_t>(v.size(), UINT32_MAX)));
  if (FSearchFilters.Contains(sfExact)) return p == v;
  return p.empty() || v.find(p) != std::string::npos;
}

bool TCustomQuendel::DoAllowAdd(TWindow* Window) {
  bool allow = true;
  if (FSearchFilters.Contains(sfKind) && Window->Kind() != FSearchKind) {
    allow = false;
  } else if (FSearchFilters.Contains(sfClass) && !MatchText(FSearchClass, Window->WindowClass())) {
    allow = false;
  } else if (FSearchFilters.Contains(sfText) && !MatchText(FSearchText, Window->Text())) {
    allow = false;
  }
  if (FOnAllowAdd) FOnAllowAdd(this, Window, allow);
  return allow;
}

void TCustomQuendel::DoAdd(TWindow* Window) {
  if (FOnAdd) FOnAdd(this, Window);
}

void TCustomQuendel::SetSearchFilters(TSearchFilters value) {
  if (value == FSearchFilters) return;
  FSearchFilters = value;
  Refresh();
}

void TCustomQuendel::SetSearchKind(TWindowKind value) {
  if (value == FSearchKind) return;
  FSearchKind = value;
  Refresh();
}

void TCustomQuendel::SetSearchClass(const std::string& value) {
  if (value == FSearchClass) return;
  FSearchClass = value;
  Refresh();
}

void TCustomQuendel::SetSearchText(const std::string& value) {
  if (value == FSearchText) return;
  FSearchText = value;
  Refresh();
}

}  // namespace quendel
