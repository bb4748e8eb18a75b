// A simulated accessibility layer for the front ends' tests: a tree of
// elements per window, built and changed through a control API, with the
// events its changes make and a journal of the commands it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "quendel/a11y.h"

namespace quendel::sim {

class SimAccessibility : public a11y::Accessibility {
 public:
  // ---- control API ----
  // Adds an element under a window (parentId empty) or under another
  // element; returns its id ("sim/<n>", never reused). The id, window and
  // childCount of `facts` are filled in.
  std::string Add(WindowHandle window, const std::string& parentId, a11y::Element facts);
  // Removes an element and everything below it.
  void Remove(const std::string& id);
  // Direct access to a live element's facts, or nullptr. A change made
  // through it makes no event: use Changed for one.
  a11y::Element* Find(const std::string& id);
  // Queues the event of a change made through Find.
  void Changed(a11y::ElementEventKind kind, const std::string& id);
  // What SetText does to an editable element: take the text (the
  // default), or answer yes and change nothing (as some browsers do).
  void SetIgnoresText(const std::string& id, bool ignores);
  // Makes the layer unreachable: every operation then fails, and
  // Unavailable() says `reason`.
  void SetUnavailable(std::string reason) { unavailable_ = std::move(reason); }
  // The commands given, one line each ("SetText sim/3 hello", "DoAction sim/2 press").
  const std::vector<std::string>& Journal() const { return journal_; }

  // ---- the interface ----
  std::string Unavailable() override { return unavailable_; }
  std::vector<a11y::Element> WindowElements(WindowHandle window) override;
  std::vector<a11y::Element> Children(const std::string& id, bool* gone) override;
  bool Read(const std::string& id, a11y::Element* element) override;
  bool ElementFromPoint(WindowHandle window, TPoint point, a11y::Element* element) override;
  a11y::Outcome SetText(const std::string& id, const std::string& text, std::string* why) override;
  a11y::Outcome DoAction(const std::string& id, const std::string& action, std::string* why) override;
  bool Watch(a11y::ElementEventProc proc, std::intptr_t context) override;
  void Unwatch() override;
  std::int32_t PumpEvents(std::uint32_t timeoutMs) override;

 private:
  struct Node {
    a11y::Element facts;
    std::string parent;
    std::vector<std::string> children;
    bool ignoresText = false;
  };
  a11y::Element Snapshot(const Node& node) const;
  // The live element a command is for, or the outcome (with why) that
  // ends the command before it starts.
  a11y::Outcome Target(const std::string& id, std::string* why, Node** node);
  void Queue(a11y::ElementEventKind kind, const std::string& id);

  std::map<std::string, Node> nodes_;
  std::map<WindowHandle, std::vector<std::string>> roots_;
  std::uint64_t next_ = 1;
  std::string unavailable_;
  std::vector<std::string> journal_;
  a11y::ElementEventProc proc_ = nullptr;
  std::intptr_t context_ = 0;
  std::deque<a11y::ElementEvent> queue_;
};

}  // namespace quendel::sim
