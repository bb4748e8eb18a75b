// quendel set: changes one window. Only the values given are written, in
// a fixed order: state, visibility, enabled state, always-on-top state,
// position and size (one placement: a left alone keeps the current top,
// width and height, and so on), text. Each write takes effect at once.
// Afterwards every value given is read back: one the window does not have
// makes the command say so and exit with ExitNotKept.
//
// An element takes only --text, and only where its toolkit lets its text be
// set: a refusal, or a text the element does not hold afterwards, exits
// with ExitNotKept too.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "commands.h"
#include "elements.h"
#include "output.h"
#include "quendel/WindowFacts.h"
#include "quendel/WindowText.h"

namespace quendel::cli {

namespace {

struct SetArgs {
  Target target;
  std::optional<TWindowState> state;
  std::optional<bool> visible, enabled, topmost;
  std::optional<std::int32_t> left, top, width, height;
  std::optional<std::string> text;

  bool ChangesGeometry() const { return left || top || width || height; }
  bool ChangesWindowOnly() const { return state || visible || enabled || topmost || ChangesGeometry(); }
};

int RunSetElement(const SetArgs& args, std::ostream& err) {
  if (args.ChangesWindowOnly() || !args.text) {
    err << "quendel: only --text can be set on an element (see quendel set --help)\n";
    return ExitUsage;
  }
  if (!ElementsReachable(err)) return ExitFailure;
  const TElement element(args.target.element);
  std::string why;
  const int code = ReportOutcome(element.SetText(*args.text, &why), element.Id(), why, err);
  if (code != ExitOk) return code;
  // Read back: only a text the element holds now was set.
  a11y::Element now;
  if (!element.Read(&now)) {
    ReportNoElement(err, element.Id());
    return ExitFailure;
  }
  if (now.text != *args.text) {
    err << "quendel: asked --text \"" << EscapeControls(*args.text) << "\", the element has text \""
        << EscapeControls(now.text) << "\"\n";
    return ExitNotKept;
  }
  return ExitOk;
}

// One edge pair of the rectangle the writes would give: from `start`
// (parent coordinates) over `extent`, `offset` being the distance of the
// parent's client area from the screen origin.
std::optional<std::string> EdgeProblem(const char* startName, const char* extentName,
                                       const std::optional<std::int32_t>& givenStart,
                                       const std::optional<std::int32_t>& givenExtent,
                                       std::int32_t currentStart, std::int32_t currentExtent,
                                       std::int32_t offset) {
  if (!givenStart && !givenExtent) return std::nullopt;
  const std::int64_t start = givenStart.value_or(currentStart);
  const std::int64_t extent = givenExtent.value_or(currentExtent);
  constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  const auto fits = [](std::int64_t v) { return v >= least && v <= most; };
  // The far edge in the parent's coordinates, and both edges on the screen
  // (where the window manager places a top-level window).
  if (fits(start + extent) && fits(start + offset) && fits(start + offset + extent)) {
    return std::nullopt;
  }
  std::string what = "--" + std::string(startName) + " " + std::to_string(start);
  if (!givenStart) what = "the current " + std::string(startName) + " " + std::to_string(start);
  what += givenExtent ? " with --" + std::string(extentName) + " "
                      : " with the current " + std::string(extentName) + " ";
  what += std::to_string(extent);
  return what + " puts an edge of the window beyond the 32-bit coordinates (" +
         std::to_string(least) + " to " + std::to_string(most) + ")";
}

// Why the position and size given cannot be written to the window as it is
// now, or nothing: every edge must stay a signed 32-bit number, in the
// parent's coordinates and on the screen. Only reads.
std::optional<std::string> GeometryProblem(const SetArgs& args, const TWindow& window) {
  const TRect bounds = window.BoundsRect();
  const TRect screen = window.WindowRect();
  const std::int32_t dx = wm::WrapSub(screen.Left, bounds.Left);
  const std::int32_t dy = wm::WrapSub(screen.Top, bounds.Top);
  if (auto p = EdgeProblem("left", "width", args.left, args.width, bounds.Left,
                           wm::WrapSub(bounds.Right, bounds.Left), dx)) {
    return p;
  }
  return EdgeProblem("top", "height", args.top, args.height, bounds.Top,
                     wm::WrapSub(bounds.Bottom, bounds.Top), dy);
}

// Whether a text read back is the text written: the same, or, for a text
// longer than a read can hold, its beginning as far as a read goes.
bool TextKept(const std::string& written, const std::string& read) {
  if (read == written) return true;
  const auto limit = static_cast<std::size_t>(TWindow::MaxTextLength);
  // A read stops at the limit, or a few bytes before it so as not to cut a
  // character.
  return written.size() > limit && read.size() + 4 > limit && written.starts_with(read);
}

// Reads back each value given and says, one line each, which ones the
// window does not have now: the window manager refused or changed them
// (a tiling window manager placing windows itself, a size fitted to the
// client's size steps, a state the manager does not support). The window's
// own visibility flag is compared, not whether its parents are shown. The
// rectangle of a window that reads minimized is the system's, not the one
// written, so it is not compared.
std::vector<std::string> ValuesNotKept(const SetArgs& args, const TWindow& window) {
  std::vector<std::string> lines;
  const auto report = [&lines](const char* name, const std::string& asked, const std::string& now) {
    lines.push_back("asked --" + std::string(name) + " " + asked + ", the window has " + name +
                    " " + now);
  };
  const auto word = [](bool b) { return std::string(b ? "true" : "false"); };
  const TWindowState state = window.State();
  if (args.state && state != *args.state) report("state", StateName(*args.state), StateName(state));
  if (args.visible) {
    const bool visible = (window.Style() & wm::WS_VISIBLE) != 0;
    if (visible != *args.visible) report("visible", word(*args.visible), word(visible));
  }
  if (args.enabled && window.Enabled() != *args.enabled) {
    report("enabled", word(*args.enabled), word(!*args.enabled));
  }
  if (args.topmost && window.StayOnTop() != *args.topmost) {
    report("topmost", word(*args.topmost), word(!*args.topmost));
  }
  if (args.ChangesGeometry() && state != wsMinimized) {
    const TRect r = window.BoundsRect();
    const auto check = [&](const char* name, const std::optional<std::int32_t>& asked,
                           std::int32_t now) {
      if (asked && *asked != now) report(name, std::to_string(*asked), std::to_string(now));
    };
    check("left", args.left, r.Left);
    check("top", args.top, r.Top);
    check("width", args.width, wm::WrapSub(r.Right, r.Left));
    check("height", args.height, wm::WrapSub(r.Bottom, r.Top));
  }
  if (args.text) {
    const std::string now = window.Text();
    if (!TextKept(WindowTextFromUtf8(*args.text), now)) {
      report("text", "\"" + EscapeControls(*args.text) + "\"",
             "\"" + EscapeControls(WindowTextToUtf8(now)) + "\"");
    }
  }
  return lines;
}

int RunSet(const SetArgs& args, std::ostream& err) {
  if (args.target.IsElement()) return RunSetElement(args, err);
  const TWindow window(args.target.handle);
  if (!window.IsValid()) {
    ReportNoWindow(err, args.target.handle);
    return ExitFailure;
  }
  // Values that do not fit the window are refused before anything is
  // written, like any other bad value.
  if (args.ChangesGeometry()) {
    if (const auto problem = GeometryProblem(args, window)) {
      err << "quendel: " << *problem << "\n";
      return ExitUsage;
    }
  }
  // A window that goes away half-way simply ignores the remaining writes.
  if (args.state) window.SetState(*args.state);
  if (args.visible) window.SetVisible(*args.visible);
  if (args.enabled) window.SetEnabled(*args.enabled);
  if (args.topmost) window.SetStayOnTop(*args.topmost);
  if (args.state && args.ChangesGeometry()) {
    // The new state may have given the window another size; checked again
    // so that no edge wraps around.
    if (const auto problem = GeometryProblem(args, window)) {
      err << "quendel: " << *problem << " once the new state was set; the values given up to "
          << "--topmost were written, the position, size and text were not\n";
      return ExitUsage;
    }
  }
  if (args.ChangesGeometry()) {
    // One placement with every value given: a client may answer a first
    // size after a second one was asked, and undo it.
    const TRect now = window.BoundsRect();
    const std::int32_t left = args.left.value_or(now.Left), top = args.top.value_or(now.Top);
    window.SetBoundsRect(TRect{left, top, wm::WrapAdd(left, args.width.value_or(wm::WrapSub(now.Right, now.Left))),
                               wm::WrapAdd(top, args.height.value_or(wm::WrapSub(now.Bottom, now.Top)))});
  }
  if (args.text) window.SetText(WindowTextFromUtf8(*args.text));
  if (!window.IsValid()) {
    // Gone half-way: the remaining writes went nowhere.
    ReportNoWindow(err, args.target.handle);
    return ExitFailure;
  }
  const std::vector<std::string> notKept = ValuesNotKept(args, window);
  for (const std::string& line : notKept) err << "quendel: " << line << "\n";
  return notKept.empty() ? ExitOk : ExitNotKept;
}

}  // namespace

CLI::App* AddSetCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<SetArgs>();
  CLI::App* command = app.add_subcommand(
      "set", "Change one window: only the values given are written, in the order state, "
             "visible, enabled, topmost, left, top, width, height, text; or an element's text");
  AddTargetArgument(*command, args->target);

  command
      ->add_option_function<std::string>(
          "--state",
          [args](const std::string& name) {
            args->state = name == "maximized"   ? wsMaximized
                          : name == "minimized" ? wsMinimized
                                                : wsNormal;
          },
          "Show state")
      ->type_name("normal|minimized|maximized")
      ->check(OneOf({"normal", "minimized", "maximized"}));
  AddBoolOption(*command, "--visible", args->visible, "Show (true) or hide (false) the window");
  AddBoolOption(*command, "--enabled", args->enabled, "Enable or disable the window for input");
  AddBoolOption(*command, "--topmost", args->topmost, "Keep the window above the others, or not");
  AddNumberOption(*command, "--left", args->left,
                  "Left edge, in the client coordinates of the parent (the screen for a "
                  "top-level window)");
  AddNumberOption(*command, "--top", args->top, "Top edge, in the same coordinates as --left");
  AddNumberOption(*command, "--width", args->width, "Width (0 or more)", 0);
  AddNumberOption(*command, "--height", args->height, "Height (0 or more)", 0);
  command
      ->add_option_function<std::string>(
          "--text", [args](const std::string& text) { args->text = text; },
          "The window's text, or the element's (an empty TEXT clears it)")
      ->type_name("TEXT");

  command->callback([args, &runner] {
    runner = [args](std::ostream&, std::ostream& err) { return RunSet(*args, err); };
  });
  return command;
}

}  // namespace quendel::cli
