#!/usr/bin/python3
"""Loads a small KWin script over D-Bus and prints what it calls back with.

The script reads the window list and calls the Report method of this
program's own unique bus name with a JSON text: the API names the running
KWin offers (Plasma 5 or 6) and, for each window, the properties the
backends read. Prints one JSON object on stdout:

  {"script_path": "/Scripting/Script3", "id": 3, "report": {...}}

and exits 0; exits 1 with one line on stderr when a step fails or no
answer came within the time-out. The bus is $DBUS_SESSION_BUS_ADDRESS.
The script is unloaded before the end, whatever happened.

  kwin_script_probe.py SCRIPT_DIR
SCRIPT_DIR: a folder KWin's user can read, where the script is written.
"""
import json
import os
import sys

from gi.repository import Gio, GLib

IFACE = """
<node>
  <interface name="org.quendel.tests.KWinProbe">
    <method name="Report"><arg type="s" name="json" direction="in"/></method>
  </interface>
</node>
"""

# Plasma 6 renamed clients to windows (workspace.windowList, windowAdded);
# Plasma 5 has clientList and clientAdded. The script reports which of the
# names exist instead of assuming a version.
SCRIPT = r"""
const workspaceNames = ["windowList", "clientList", "stackingOrder", "windowAdded", "clientAdded",
  "windowRemoved", "clientRemoved", "activeWindow", "activeClient", "clientMaximizeSet",
  "windowActivated", "clientActivated"];
const windowNames = ["internalId", "caption", "resourceClass", "resourceName", "pid",
  "frameGeometry", "minimized", "keepAbove", "fullScreen", "windowId", "maximizeMode",
  "maximizable", "setMaximize", "maximizedChanged", "maximizedAboutToChange", "normalWindow",
  "x11Client", "waylandClient", "managed", "deleted", "desktopFileName", "captionChanged",
  "frameGeometryChanged", "minimizedChanged", "closeWindow", "specialWindow"];
const api = { workspace: {}, window: {} };
for (const n of workspaceNames) api.workspace[n] = typeof workspace[n];
const list = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
if (list.length > 0)
  for (const n of windowNames) api.window[n] = typeof list[0][n];
// Every name a window object answers to (properties, signals, methods).
api.windowKeys = [];
if (list.length > 0)
  for (const k in list[0]) api.windowKeys.push(k);
const windows = list.map(w => ({
  internalId: String(w.internalId), caption: w.caption, resourceClass: String(w.resourceClass),
  resourceName: String(w.resourceName), pid: w.pid,
  frameGeometry: { x: w.frameGeometry.x, y: w.frameGeometry.y, width: w.frameGeometry.width, height: w.frameGeometry.height },
  minimized: w.minimized, keepAbove: w.keepAbove, fullScreen: w.fullScreen,
  windowId: w.windowId === undefined ? null : w.windowId, maximizeMode: w.maximizeMode === undefined ? null : w.maximizeMode,
  normalWindow: w.normalWindow
}));
callDBus("@SERVICE@", "/org/quendel/tests/KWinProbe", "org.quendel.tests.KWinProbe", "Report",
  JSON.stringify({ api: api, windows: windows }));
"""


def fail(why):
    print("kwin_script_probe: " + why, file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        fail("usage: kwin_script_probe.py SCRIPT_DIR")
    address = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    if not address:
        fail("DBUS_SESSION_BUS_ADDRESS is not set")
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    loop = GLib.MainLoop()
    answer = {}

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        if method == "Report":
            answer["report"] = json.loads(params.unpack()[0])
            invocation.return_value(None)
            loop.quit()

    node = Gio.DBusNodeInfo.new_for_xml(IFACE)
    bus.register_object("/org/quendel/tests/KWinProbe", node.interfaces[0], on_call, None, None)

    plugin = "quendel-probe-%d" % os.getpid()
    path = os.path.join(sys.argv[1], plugin + ".js")
    with open(path, "w") as f:
        f.write(SCRIPT.replace("@SERVICE@", bus.get_unique_name()))
    os.chmod(path, 0o644)

    def call(obj, iface, method, args, sig):
        return bus.call_sync("org.kde.KWin", obj, iface, method,
                             GLib.Variant(sig, args) if sig else None, None,
                             Gio.DBusCallFlags.NONE, 5000, None)

    try:
        script_id = call("/Scripting", "org.kde.kwin.Scripting", "loadScript", (path, plugin), "(ss)").unpack()[0]
        if script_id < 0:
            fail("loadScript refused %s" % path)
        # Plasma 6 puts the script's object under /Scripting; Plasma 5 at /<id>.
        ran = None
        errors = []
        for obj in ("/Scripting/Script%d" % script_id, "/%d" % script_id):
            try:
                call(obj, "org.kde.kwin.Script", "run", None, None)
                ran = obj
                break
            except GLib.Error as e:
                errors.append("%s: %s" % (obj, e.message))
        if ran is None:
            fail("no script object answered run: " + "; ".join(errors))
        GLib.timeout_add(10000, loop.quit)
        loop.run()
        if "report" not in answer:
            fail("the script did not call back within 10 s")
        print(json.dumps({"script_path": ran, "id": script_id, "report": answer["report"]}))
    finally:
        try:
            call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", (plugin,), "(s)")
        except GLib.Error:
            pass
        os.unlink(path)


if __name__ == "__main__":
    main()
