#!/usr/bin/python3
"""KWin's own answers, for the checks to compare quendel with.

Written apart from the backend (Python, dbus-python): a KWin script of its
own reads every window and calls back this program on the session bus;
maximize comes from KWin's getWindowInfo.

  kwin_oracle.py list             the windows, as JSON: one object per window
  kwin_oracle.py time N           the median of N list round trips, in ms
                                  (load, start, answer, unload)
  kwin_oracle.py loaded NAME...   for each plugin name, whether KWin has it loaded
  kwin_oracle.py version          5 or 6: which scripting API KWin offers
"""
import json
import os
import statistics
import sys
import tempfile
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PATH = "/org/halvory/QuendelOracle"
IFACE = "org.halvory.QuendelOracle"

SCRIPT = """
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var out = [];
for (var i = 0; i < all.length; i++) {
  var w = all[i], g = w.frameGeometry;
  out.push({uuid: String(w.internalId), windowId: w.windowId || 0, caption: w.caption,
            resourceClass: String(w.resourceClass), pid: w.pid, x: g.x, y: g.y, width: g.width,
            height: g.height, minimized: w.minimized, keepAbove: w.keepAbove, fullScreen: w.fullScreen});
}
callDBus("%(service)s", "%(path)s", "%(iface)s", "Answer", JSON.stringify({version: workspace.windowList ? 6 : 5, windows: out}));
"""


class Receiver(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.answer = None

    @dbus.service.method(IFACE, in_signature="s", out_signature="")
    def Answer(self, text):
        self.answer = str(text)


def round_trip(bus, receiver, folder, n):
    scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
    name = "quendel-oracle-%d-%d" % (os.getpid(), n)
    path = os.path.join(folder, name + ".js")
    with open(path, "w") as f:
        f.write(SCRIPT % {"service": bus.get_unique_name(), "path": PATH, "iface": IFACE})
    receiver.answer = None
    # loadScript has two forms (s, ss): the signature picks one.
    scripting.loadScript(path, name, signature="ss")
    scripting.start()
    deadline = time.monotonic() + 3
    while receiver.answer is None:
        if time.monotonic() > deadline:
            scripting.unloadScript(name)
            sys.exit("KWin's script did not answer within 3 s")
        GLib.MainContext.default().iteration(False) or time.sleep(0.0005)
    scripting.unloadScript(name)
    os.unlink(path)
    return json.loads(receiver.answer)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    receiver = Receiver(bus)
    command = sys.argv[1] if len(sys.argv) > 1 else "list"
    if command == "loaded":
        scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
        for name in sys.argv[2:]:
            print(name, "yes" if scripting.isScriptLoaded(name) else "no")
        return
    with tempfile.TemporaryDirectory(prefix="quendel-oracle-") as folder:
        if command == "time":
            times = []
            for n in range(int(sys.argv[2])):
                start = time.perf_counter()
                round_trip(bus, receiver, folder, n)
                times.append((time.perf_counter() - start) * 1000)
            print("%.2f" % statistics.median(times))
            return
        answer = round_trip(bus, receiver, folder, 0)
        if command == "version":
            print(answer["version"])
            return
        kwin = dbus.Interface(bus.get_object("org.kde.KWin", "/KWin"), "org.kde.KWin")
        for w in answer["windows"]:
            info = kwin.getWindowInfo(w["uuid"])
            w["maximized"] = bool(info.get("maximizeHorizontal", 0)) and bool(info.get("maximizeVertical", 0))
        print(json.dumps(answer["windows"], indent=1))


if __name__ == "__main__":
    main()
