// The scripts' JavaScript. Each script is the shared part (finding windows,
// reading a window's facts, answering) followed by one operation, all in a
// function so that nothing is left in the script engine's global scope.
//
// KWin 5.27 and Plasma 6 name things differently; the scripts take what is
// there: workspace.windowList (6) or clientList (5.27), windowAdded/
// windowRemoved or clientAdded/clientRemoved, and the per-window
// maximizedChanged (6) or workspace.clientMaximizeSet (5.27). A window's
// maximizeMode is read where the API has it (6), and given as -1 where not.
#include <cstdio>
#include <string>

#include "KWinInternal.h"

namespace quendel::kwin::detail {

namespace {

constexpr const char* kShared = R"JS(
var plasma = workspace.windowList ? 6 : 5;
function windows() { return plasma === 6 ? workspace.windowList() : workspace.clientList(); }
function find(id) {
  var all = windows();
  for (var i = 0; i < all.length; i++) if (String(all[i].internalId) === id) return all[i];
  return null;
}
function facts(w) {
  var g = w.frameGeometry;
  var mode = w.maximizeMode;
  return {
    id: String(w.internalId), xid: w.windowId ? Number(w.windowId) : 0,
    caption: String(w.caption), resourceClass: String(w.resourceClass), resourceName: String(w.resourceName),
    pid: w.pid > 0 ? w.pid : 0, x: g.x, y: g.y, width: g.width, height: g.height,
    minimized: !!w.minimized, keepAbove: !!w.keepAbove, fullScreen: !!w.fullScreen,
    maximizeMode: mode === undefined ? -1 : Number(mode),
    stacking: w.stackingOrder === undefined ? 0 : w.stackingOrder,
    parent: w.transient && w.transientFor ? String(w.transientFor.internalId) : ""
  };
}
function answer(value) { callDBus(SERVICE, PATH, INTERFACE, "Answer", TOKEN, JSON.stringify(value)); }
)JS";

constexpr const char* kList = R"JS(
var all = windows(), out = [];
for (var i = 0; i < all.length; i++) out.push(facts(all[i]));
var c = workspace.cursorPos;
answer({plasma: plasma, cursor: {x: c.x, y: c.y}, windows: out});
)JS";

// CHANGES: {frame: {x, y, width, height}, minimized, maximize: [vertical,
// horizontal], keepAbove, activate}, each optional.
constexpr const char* kSet = R"JS(
var w = find(ID);
if (w === null) { answer({error: "gone"}); return; }
if (CHANGES.minimized === false) w.minimized = false;
if (CHANGES.maximize !== undefined) w.setMaximize(CHANGES.maximize[0], CHANGES.maximize[1]);
if (CHANGES.frame !== undefined) w.frameGeometry = CHANGES.frame;
if (CHANGES.keepAbove !== undefined) w.keepAbove = CHANGES.keepAbove;
if (CHANGES.minimized === true) w.minimized = true;
answer({window: facts(w)});
)JS";

// Stays loaded: pushes an event per change, naming the window.
constexpr const char* kWatch = R"JS(
function push(kind, w) {
  callDBus(SERVICE, PATH, INTERFACE, "Event", kind, JSON.stringify({id: String(w.internalId), xid: w.windowId ? Number(w.windowId) : 0}));
}
function follow(w) {
  var on = function (signal, kind) { if (signal) signal.connect(function () { push(kind, w); }); };
  on(w.captionChanged, "name");
  on(w.frameGeometryChanged, "location");
  on(w.minimizedChanged, "state");
  on(w.keepAboveChanged, "state");
  on(w.fullScreenChanged, "state");
  on(w.maximizedChanged, "state");
}
var all = windows();
for (var i = 0; i < all.length; i++) follow(all[i]);
(plasma === 6 ? workspace.windowAdded : workspace.clientAdded).connect(function (w) { follow(w); push("create", w); });
(plasma === 6 ? workspace.windowRemoved : workspace.clientRemoved).connect(function (w) { push("destroy", w); });
if (workspace.clientMaximizeSet) workspace.clientMaximizeSet.connect(function (w) { push("state", w); });
answer({watching: true});
)JS";

std::string Wrap(const std::string& service, const std::string& token, const std::string& defines,
                 const char* operation) {
  std::string s = "(function () {\n\"use strict\";\nvar SERVICE = " + JsString(service) +
                  ", PATH = " + JsString(kObjectPath) + ", INTERFACE = " + JsString(kInterface) +
                  ", TOKEN = " + JsString(token) + ";\n" + defines;
  s += kShared;
  s += "try {\n(function () {";
  s += operation;
  s += "})();\n} catch (e) { answer({error: String(e)}); }\n})();\n";
  return s;
}

}  // namespace

std::string JsString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;  // UTF-8 passes through
    }
  }
  // U+2028 and U+2029 end a line in older JavaScript source: escape them.
  for (std::size_t at = 0; (at = out.find("\xE2\x80", at)) != std::string::npos;) {
    if (at + 2 < out.size() && (out[at + 2] == '\xA8' || out[at + 2] == '\xA9')) {
      out.replace(at, 3, out[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
    } else {
      at += 2;
    }
  }
  out += '"';
  return out;
}

std::string ListScript(const std::string& service, const std::string& token) {
  return Wrap(service, token, "", kList);
}

std::string SetScript(const std::string& service, const std::string& token, const std::string& uuid,
                      const std::string& changes) {
  return Wrap(service, token, "var ID = " + JsString(uuid) + ", CHANGES = " + changes + ";\n", kSet);
}

std::string WatchScript(const std::string& service, const std::string& token) {
  return Wrap(service, token, "", kWatch);
}

}  // namespace quendel::kwin::detail
