// The accessibility interface: the controls inside a window that its
// toolkit draws itself (GTK, Qt, browsers, ...), as the desktop's
// accessibility layer reports them (AT-SPI on Linux, MSAA on Windows).
//
// A node of that tree is an *element* of the window it belongs to. The
// window-manager interface (quendel/wm.h) says which windows there are; this
// one says what is inside them. Like it, there is one current provider per
// process (the native one of the build until a test installs a simulated
// one), and every operation answers for any id: an element that has gone
// away, or an id that names none, reads as gone (false / empty / kGone),
// never a crash or an exception. No operation prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quendel/wm.h"

namespace quendel::a11y {

// States, as one set whatever the toolkit calls them.
enum State : std::uint32_t {
  kEnabled = 1u << 0,     // AT-SPI enabled/sensitive; MSAA not STATE_SYSTEM_UNAVAILABLE
  kVisible = 1u << 1,     // the element means to be seen (AT-SPI visible; MSAA not INVISIBLE)
  kShowing = 1u << 2,     // and is on screen now (AT-SPI showing; MSAA not OFFSCREEN/INVISIBLE)
  kFocusable = 1u << 3,
  kFocused = 1u << 4,
  kCheckable = 1u << 5,
  kChecked = 1u << 6,
  kSelectable = 1u << 7,
  kSelected = 1u << 8,
  kEditable = 1u << 9,    // its text can be set (AT-SPI editable; MSAA a value that is not read-only)
  kExpandable = 1u << 10,
  kExpanded = 1u << 11,
  kMultiLine = 1u << 12,
  kActive = 1u << 13,     // the active window or frame
  kModal = 1u << 14,
  kReadOnly = 1u << 15,
};

// What one element is, read at one moment. Texts are UTF-8.
struct Element {
  // Names the element to this provider, in this process and in another one,
  // while the element exists. Never empty for a real element; always
  // holds a '/', which window handles never do (AT-SPI: the application's
  // bus name and the object's path, ":1.42/org/a11y/atspi/accessible/17";
  // MSAA: the window handle and the child ids down to it, "00010A2C/3/1").
  std::string id;
  // The top-level window it belongs to (0 when no window of the desktop
  // could be matched to its application's top-level element).
  WindowHandle window = 0;
  std::uint32_t processId = 0;
  // One of the names in Roles() ("button", "entry", "label", ...; "unknown"
  // when the toolkit's role maps to none), and the toolkit's own name for it
  // ("push button", "ROLE_SYSTEM_PUSHBUTTON").
  std::string role;
  std::string toolkitRole;
  std::string name;
  std::string description;
  std::uint32_t states = 0;  // State bits
  // Where it is, in screen coordinates (converted where the toolkit gives
  // window-relative ones). hasRect false when unknown: never garbage such
  // as -2147483648 or an empty rectangle of a hidden item.
  bool hasRect = false;
  TRect rect{};
  // What it can be made to do, in one normalised set ("press", "focus",
  // "toggle", "activate", "expand", "collapse", "select", ...; a toolkit's
  // action outside the set keeps its own name, in lower case).
  std::vector<std::string> actions;
  // Its text or value (an entry's text, a slider's value, a label's text),
  // where it has one.
  bool hasText = false;
  std::string text;
  // How many children it says it has (-1 when it does not say).
  std::int32_t childCount = -1;
};

// The normalised roles, in a fixed order.
const std::vector<std::string_view>& Roles();

// What became of a command.
enum class Outcome {
  kDone,     // carried out, and read back
  kRefused,  // the element cannot do it (not editable, no such action, the toolkit said yes but changed nothing)
  kGone,     // no such element (any more)
  kFailed,   // the accessibility layer did not answer
};

// Events inside windows (the windows themselves come from wm's hooks).
enum class ElementEventKind { kName, kText, kState, kChildren };
struct ElementEvent {
  ElementEventKind kind;
  std::string id;  // the element that changed
  WindowHandle window = 0;
};
using ElementEventProc = void (*)(const ElementEvent& event, std::intptr_t context);

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Empty when the accessibility layer can be reached; otherwise one line
  // that says why not (no accessibility bus, and what to start).
  virtual std::string Unavailable() { return {}; }

  // The elements directly below a top-level window in the tree the front
  // ends show: the children of the application's top-level element that
  // matches the window (by process, then title, then geometry). Empty when
  // none matches.
  virtual std::vector<Element> WindowElements(WindowHandle window) = 0;
  // The children of an element, one level, each read in full. *gone (when
  // given) is set when the element itself no longer exists.
  virtual std::vector<Element> Children(const std::string& id, bool* gone = nullptr) = 0;
  // Reads one element; false when it is gone or the id names none.
  virtual bool Read(const std::string& id, Element* element) = 0;
  // The deepest element at a point of the screen inside the given top-level
  // window (the caller picks the window first: accessibility layers know no
  // stacking order). False where none is.
  virtual bool ElementFromPoint(WindowHandle window, TPoint point, Element* element) = 0;

  // Sets an editable element's text and reads it back: kDone only when the
  // element then holds the text; kRefused (with why) where it is not
  // editable or the toolkit changed nothing.
  virtual Outcome SetText(const std::string& id, const std::string& text, std::string* why) = 0;
  // Performs one of the element's actions (a name from its actions).
  virtual Outcome DoAction(const std::string& id, const std::string& action, std::string* why) = 0;

  // Events: Watch asks for the events of the elements of every window and
  // returns false when this provider reports none; they reach proc only
  // inside PumpEvents, which waits at most timeoutMs and returns how many it
  // delivered (early on a signal). EventDescriptor is a file descriptor
  // that becomes readable when events may be waiting (-1: none), so a
  // caller can wait on it beside the window manager. The defaults report
  // nothing.
  virtual bool Watch(ElementEventProc proc, std::intptr_t context);
  virtual void Unwatch();
  virtual std::int32_t PumpEvents(std::uint32_t timeoutMs);
  virtual int EventDescriptor() { return -1; }
};

// A provider without elements: every read answers empty / false, every
// command kFailed; Unavailable() says why.
class NullAccessibility : public Accessibility {
 public:
  explicit NullAccessibility(std::string reason = {}) : reason_(std::move(reason)) {}
  std::string Unavailable() override { return reason_; }
  std::vector<Element> WindowElements(WindowHandle) override { return {}; }
  std::vector<Element> Children(const std::string&, bool* gone) override;
  bool Read(const std::string&, Element*) override { return false; }
  bool ElementFromPoint(WindowHandle, TPoint, Element*) override { return false; }
  Outcome SetText(const std::string&, const std::string&, std::string* why) override;
  Outcome DoAction(const std::string&, const std::string&, std::string* why) override;

 private:
  std::string reason_;
};

// Whether a command-line argument names an element rather than a window.
inline bool IsElementId(std::string_view text) { return text.find('/') != std::string_view::npos; }

// The current provider of the process: the native one of the build until
// another is installed (AT-SPI on Linux, MSAA on Windows, else a
// NullAccessibility), made on first use.
Accessibility& CurrentAccessibility();

// Installs a provider for the lifetime of this object (tests).
class ScopedAccessibility {
 public:
  explicit ScopedAccessibility(Accessibility& provider);
  ~ScopedAccessibility();
  ScopedAccessibility(const ScopedAccessibility&) = delete;
  ScopedAccessibility& operator=(const ScopedAccessibility&) = delete;

 private:
  Accessibility* previous_;
};

}  // namespace quendel::a11y
