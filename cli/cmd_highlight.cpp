// quendel highlight: a thick frame around a window or an element on
// screen, above every window, for a few seconds; it follows its target when
// it moves and ends early when the target goes away.
#include <chrono>
#include <memory>
#include <optional>

#include "commands.h"
#include "elements.h"

namespace quendel::cli {

namespace {

constexpr std::int32_t FrameThickness = 6;
constexpr std::uint32_t TickMs = 50;

struct HighlightArgs {
  Target target;
  double seconds = 2;
};

int RunHighlight(const HighlightArgs& args, std::ostream&, std::ostream& err) {
  const TWindow window(args.target.handle);
  const TElement element(args.target.element);
  const bool isElement = args.target.IsElement();
  if (isElement) {
    if (!ElementsReachable(err)) return ExitFailure;
    if (!element.IsValid()) {
      ReportNoElement(err, element.Id());
      return ExitFailure;
    }
  } else if (!window.IsValid()) {
    ReportNoWindow(err, args.target.handle);
    return ExitFailure;
  }
  // Whether the target is still there, and where: an element without a
  // rectangle (hidden, or its toolkit does not say) is framed nowhere.
  bool alive = true;
  const auto where = [&]() -> std::optional<TRect> {
    if (!isElement) {
      alive = window.IsValid();
      return window.WindowRect();
    }
    a11y::Element now;
    alive = element.Read(&now);
    if (!now.hasRect) return std::nullopt;
    return now.rect;
  };
  wm::WindowManager& manager = wm::CurrentWindowManager();
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(args.seconds));
  std::uintptr_t frame = 0;  // 0: none (an empty rectangle has no frame)
  std::optional<TRect> shown;
  bool drawn = false;  // a frame was up at some time
  for (;;) {
    const std::optional<TRect> rect = where();
    if (!alive || !manager.Unavailable().empty()) break;  // gone: done early
    if (rect != shown) {
      // Put up the new frame first, so that the window is never unmarked.
      const std::uintptr_t next = rect ? manager.ShowFrame(*rect, FrameThickness) : 0;
      if (frame != 0) manager.HideFrame(frame);
      frame = next;
      shown = rect;
      drawn = drawn || frame != 0;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    // The window manager's wait: where the frame belongs to this thread
    // (Windows), the system paints it meanwhile.
    manager.PumpEvents(TickMs);
  }
  if (frame != 0) manager.HideFrame(frame);
  if (!drawn && alive && manager.Unavailable().empty()) {
    // Never a frame: a refusal, not a highlight.
    err << "quendel: no frame could be drawn around the " << (isElement ? "element" : "window")
        << " (an empty or unknown rectangle, or a desktop that offers no way to draw above the "
           "windows)\n";
    return ExitNotKept;
  }
  return ExitOk;
}

}  // namespace

CLI::App* AddHighlightCommand(CLI::App& app, Runner& runner) {
  auto args = std::make_shared<HighlightArgs>();
  CLI::App* command = app.add_subcommand(
      "highlight", "Draw a frame around a window or an element on screen for a few seconds");
  AddTargetArgument(*command, args->target);
  command
      ->add_option_function<std::string>(
          "--seconds",
          [args](const std::string& text) { args->seconds = *ParseSeconds(text); },
          "How long the frame stays (default 2; 0 to 3600, decimals allowed)")
      ->type_name("S")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return ParseSeconds(text) ? std::string()
                                      : "'" + text + "' is not a number of seconds from 0 to 3600";
          },
          ""));
  command->callback([args, &runner] {
    runner = [args](std::ostream& out, std::ostream& err) { return RunHighlight(*args, out, err); };
  });
  return command;
}

}  // namespace quendel::cli
