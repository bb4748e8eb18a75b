// A test fixture for the newer GNOME Shell (45 and later: an ES module).
// It exports one D-Bus method on the shell's own connection to the session
// bus, /org/quendel/tests/ShellProbe org.quendel.tests.ShellProbe.Windows,
// which answers with a JSON text: the shell's version, which window
// methods this shell has (they change between versions), and each window
// from the window actors with what the backend reads.
import Gio from 'gi://Gio';
import * as Config from 'resource:///org/gnome/shell/misc/config.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const IFACE = `
<node>
  <interface name="org.quendel.tests.ShellProbe">
    <method name="Windows"><arg type="s" name="json" direction="out"/></method>
  </interface>
</node>`;

const METHODS = ['get_id', 'get_stable_sequence', 'get_title', 'get_wm_class', 'get_pid',
    'get_frame_rect', 'get_client_type', 'get_maximized', 'is_maximized', 'get_maximize_flags',
    'is_above', 'make_above', 'unmake_above', 'minimize', 'unminimize', 'maximize', 'unmaximize',
    'set_maximize_flags', 'move_resize_frame', 'get_description', 'is_override_redirect',
    'get_window_type', 'skip_taskbar'];

export default class ShellProbe extends Extension {
    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(IFACE, {Windows: () => this._windows()});
        this._object.export(Gio.DBus.session, '/org/quendel/tests/ShellProbe');
    }

    disable() {
        this._object.unexport();
        this._object = null;
    }

    _windows() {
        const windows = global.get_window_actors().map(a => a.meta_window);
        const api = {};
        if (windows.length > 0) {
            for (const m of METHODS)
                api[m] = typeof windows[0][m];
            api.maximized_horizontally = typeof windows[0].maximized_horizontally;
            api.maximized_vertically = typeof windows[0].maximized_vertically;
            api.above = typeof windows[0].above;
            api.minimized = typeof windows[0].minimized;
        }
        const list = windows.map(w => {
            const r = w.get_frame_rect();
            return {
                id: String(w.get_id()),
                stable_sequence: w.get_stable_sequence(),
                title: w.get_title(),
                wm_class: w.get_wm_class(),
                pid: w.get_pid(),
                rect: {x: r.x, y: r.y, width: r.width, height: r.height},
                minimized: w.minimized,
                maximized_horizontally: w.maximized_horizontally,
                maximized_vertically: w.maximized_vertically,
                above: w.is_above(),
                client_type: w.get_client_type(),
                description: w.get_description(),
            };
        });
        return JSON.stringify({shell: Config.PACKAGE_VERSION, api, windows: list});
    }
}
