// Quendel: window records and the window enumeration component.
//
// TWindow wraps one window handle and turns every property access into a
// query or command to the current window manager (quendel/wm.h). TQuendel
// enumerates the desktop's windows, keeps those that pass its search filters
// and its OnAllowAdd event, and owns the TWindow records it keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "quendel/wm.h"

namespace quendel {

// Root of the class hierarchy: the type of an event's Sender.
class TObject {
 public:
  virtual ~TObject() = default;
};

enum TWindowKind : std::uint8_t { wkWindow = 0, wkControl = 1 };
enum TWindowState : std::uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// One window of the desktop, by handle. Stores the handle and nothing else;
// every read asks the window manager, every write commands it, at once.
// No accessor throws; a handle that names no window reads 0 / false / empty
// and writes change nothing.
class TWindow : public TObject {
 public:
  // Characters read at most from a window or class text (buffer minus NUL).
  static constexpr std::int32_t MaxTextLength = 16384;

  explicit TWindow(WindowHandle handle) noexcept : FHandle(handle) {}

  WindowHandle Handle() const noexcept { return FHandle; }
  bool IsValid() const;

  std::string Text() const;
  void SetText(const std::string& value) const;
  std::string WindowClass() const;
  TWindowKind Kind() const;
  std::int32_t ResourceID() const;
  TWindowState State() const;
  void SetState(TWindowState value) const;
  bool Visible() const;
  void SetVisible(bool value) const;
  bool Enabled() const;
  void SetEnabled(bool value) const;
  bool StayOnTop() const;
  void SetStayOnTop(bool value) const;

  std::uint32_t ProcessID() const;
  // The name of the program the window's process runs ("xterm",
  // "notepad.exe"): the last part of its path, in the window manager's text
  // encoding. Empty when the process is gone or the system will not say.
  std::string ProcessName() const;
  // The same for a process id.
  static std::string ProcessNameOf(std::uint32_t processId);
  std::int32_t AppInstance() const;
  WindowHandle ParentHandle() const;
  std::int32_t ControlID() const;
  std::int32_t WindowFunction() const;
  std::int32_t MenuHandle() const;
  std::uint32_t Style() const;
  std::uint32_t ExStyle() const;
  std::int32_t ClassFunction() const;
  std::int32_t IconHandle() const;
  std::int32_t SmallIconHandle() const;
  std::int32_t CursorHandle() const;
  std::int32_t BrushHandle() const;
  std::uint32_t ClassStyle() const;

  // Screen coordinates.
  TRect WindowRect() const;
  void SetWindowRect(const TRect& value) const;
  // Client coordinates of ParentHandle (screen coordinates when it is 0).
  TRect BoundsRect() const;
  void SetBoundsRect(const TRect& value) const;
  std::int32_t Left() const;
  void SetLeft(std::int32_t value) const;
  std::int32_t Top() const;
  void SetTop(std::int32_t value) const;
  std::int32_t Width() const;
  void SetWidth(std::int32_t value) const;
  std::int32_t Height() const;
  void SetHeight(std::int32_t value) const;

 private:
  WindowHandle FHandle;
};

enum TSearchFilter : std::uint8_t { sfKind = 0, sfClass = 1, sfText = 2, sfExact = 3 };

// A set of TSearchFilter held in one byte: member n is bit n.
class TSearchFilters {
 public:
  constexpr TSearchFilters() noexcept = default;
  constexpr TSearchFilters(std::initializer_list<TSearchFilter> members) noexcept {
    for (TSearchFilter f : members) FBits = static_cast<std::uint8_t>(FBits | Bit(f));
  }
  static constexpr TSearchFilters FromBits(std::uint8_t bits) noexcept {
    TSearchFilters s;
    s.FBits = static_cast<std::uint8_t>(bits & 0x0F);
    return s;
  }
  constexpr std::uint8_t Bits() const noexcept { return FBits; }
  constexpr bool Contains(TSearchFilter f) const noexcept { return (FBits & Bit(f)) != 0; }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr TSearchFilters operator+(TSearchFilter f) const noexcept {
    return FromBits(static_cast<std::uint8_t>(FBits | Bit(f)));
  }
  constexpr TSearchFilters operator-(TSearchFilter f) const noexcept {
    return FromBits(static_cast<std::uint8_t>(FBits & ~Bit(f)));
  }
  friend constexpr bool operator==(TSearchFilters a, TSearchFilters b) noexcept = default;

 private:
  static constexpr std::uint8_t Bit(TSearchFilter f) noexcept {
    return static_cast<std::uint8_t>(1u << (static_cast<unsigned>(f) & 7u));
  }
  std::uint8_t FBits = 0;
};

static_assert(sizeof(TWindowKind) == 1 && sizeof(TWindowState) == 1);
static_assert(sizeof(TSearchFilter) == 1 && sizeof(TSearchFilters) == 1);

// Method references: an unassigned (empty) event is skipped.
using TWindowNotifyEvent = std::function<void(TObject* Sender, TWindow* Window)>;
using TWindowAllowEvent = std::function<void(TObject* Sender, TWindow* Window, bool& Allow)>;

// The least component base: an owner that destroys the components it owns,
// a name, and a design-mode state (true only inside a form designer).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const noexcept { return FOwner; }
  const std::string& Name() const noexcept { return FName; }
  void SetName(const std::string& value) { FName = value; }
  bool Designing() const noexcept { return FDesigning; }
  void SetDesigning(bool value) noexcept { FDesigning = value; }
  std::int32_t ComponentCount() const noexcept { return static_cast<std::int32_t>(FComponents.size()); }
  TComponent* Components(std::int32_t index) const noexcept;

 private:
  void Insert(TComponent* child);
  void Remove(TComponent* child) noexcept;

  TComponent* FOwner;
  std::string FName;
  bool FDesigning = false;
  std::vector<TComponent*> FComponents;
};

// The enumeration engine. See TQuendel for the published interface.
//
// Re-entry: an OnAllowAdd or OnAdd handler may call Refresh or Clear, or
// change a search property, while an enumeration runs. The running
// enumeration is never disturbed (no window it uses is freed); the request
// is remembered and carried out once it finishes: the component then
// enumerates again with the settings in force at that time, so the result
// always reflects the latest settings. A handler that asks for a new
// enumeration every time would never let it end; after MaxRepeats repeated
// enumerations within one Refresh the remaining requests are dropped.
//
// A lost desktop: the enumeration asks the window manager's Unavailable()
// before each window. Once it answers a reason, the walk stops at once, the
// component is left empty (the windows found so far would only read as
// destroyed ones) and no repeated enumeration follows; Unavailable() is
// where a host program learns why.
class TCustomQuendel : public TComponent {
 public:
  static constexpr int MaxRepeats = 16;

  explicit TCustomQuendel(TComponent* AOwner = nullptr);
  ~TCustomQuendel() override;

  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FWindows.size()); }
  // The window at Index, or nullptr when Index is out of range.
  TWindow* Items(std::int32_t Index) const noexcept;
  void Refresh();
  void Clear();
  bool AddWindow(WindowHandle handle);

 protected:
  virtual bool DoAllowAdd(TWindow* Window);
  virtual void DoAdd(TWindow* Window);

  TSearchFilters SearchFilters() const noexcept { return FSearchFilters; }
  void SetSearchFilters(TSearchFilters value);
  TWindowKind SearchKind() const noexcept { return FSearchKind; }
  void SetSearchKind(TWindowKind value);
  const std::string& SearchClass() const noexcept { return FSearchClass; }
  void SetSearchClass(const std::string& value);
  const std::string& SearchText() const noexcept { return FSearchText; }
  void SetSearchText(const std::string& value);
  const TWindowAllowEvent& OnAllowAdd() const noexcept { return FOnAllowAdd; }
  void SetOnAllowAdd(TWindowAllowEvent value) { FOnAllowAdd = std::move(value); }
  const TWindowNotifyEvent& OnAdd() const noexcept { return FOnAdd; }
  void SetOnAdd(TWindowNotifyEvent value) { FOnAdd = std::move(value); }

  // The callbacks of the window manager's enumeration; lParam is the component.
  static wm::BOOL EnumWindowsProc(WindowHandle handle, std::intptr_t lParam);
  static wm::BOOL EnumChildProc(WindowHandle handle, std::intptr_t lParam);

 private:
  bool MatchText(const std::string& Pattern, const std::string& Value) const;
  // One walk of the desktop; false when the manager became unavailable.
  bool Enumerate();
  void FreeWindows() noexcept;

  std::vector<std::unique_ptr<TWindow>> FWindows;
  TSearchFilters FSearchFilters;
  TWindowKind FSearchKind = wkWindow;
  std::string FSearchClass;
  std::string FSearchText;
  TWindowAllowEvent FOnAllowAdd;
  TWindowNotifyEvent FOnAdd;

  // Re-entry bookkeeping (see the class comment).
  bool FEnumerating = false;
  bool FRefreshPending = false;
  bool FClearPending = false;
};

// The component as host programs use it: the search settings and events.
class TQuendel : public TCustomQuendel {
 public:
  using TCustomQuendel::TCustomQuendel;

  using TCustomQuendel::SearchFilters;
  using TCustomQuendel::SetSearchFilters;
  using TCustomQuendel::SearchKind;
  using TCustomQuendel::SetSearchKind;
  using TCustomQuendel::SearchClass;
  using TCustomQuendel::SetSearchClass;
  using TCustomQuendel::SearchText;
  using TCustomQuendel::SetSearchText;
  using TCustomQuendel::OnAllowAdd;
  using TCustomQuendel::SetOnAllowAdd;
  using TCustomQuendel::OnAdd;
  using TCustomQuendel::SetOnAdd;
};

}  // namespace quendel
