// The window bridge: one D-Bus object, exported from inside GNOME Shell on
// the session bus, that lists the shell's windows, changes them, reports
// their changes, draws highlight frames and picks a point on the screen.
//
// This file is the logic both variants of the extension share. It names no
// module system: the build puts one of the two heads (head-imports.js for
// GNOME 43-44, head-modules.js for 45 and later) before it, which binds
// Gio, GLib, Meta, St, Clutter and Main, and one of the two tails after it,
// which hands QuendelBridge to the shell.

const QUENDEL_PATH = '/org/halvory/Quendel';
const QUENDEL_INTERFACE = 'org.halvory.Quendel1';
// What callers can check before they rely on a method or a field.
const QUENDEL_API_VERSION = 1;

const QUENDEL_XML = `
<node>
  <interface name="org.halvory.Quendel1">
    <!-- shell version, interface version, variant ("imports" or "modules") -->
    <method name="About">
      <arg type="s" direction="out" name="shell_version"/>
      <arg type="u" direction="out" name="api_version"/>
      <arg type="s" direction="out" name="variant"/>
    </method>
    <!-- Every window the user can see, topmost first: id, title, wm_class,
         pid (0 when unknown), frame x, y, width, height, minimized,
         maximized, above, fullscreen, client type ("wayland" or "x11"),
         X window id (0 for a Wayland client), the id of the window it is
         transient for (0 for none). -->
    <method name="List">
      <arg type="a(ussuiiiibbbbsuu)" direction="out" name="windows"/>
    </method>
    <!-- Each returns false when the id names no window (any more). -->
    <method name="MoveResize">
      <arg type="u" direction="in" name="id"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/>
      <arg type="i" direction="in" name="height"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <!-- state: "minimized", "maximized", "above" or "fullscreen" -->
    <method name="SetState">
      <arg type="u" direction="in" name="id"/>
      <arg type="s" direction="in" name="state"/>
      <arg type="b" direction="in" name="on"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="Activate">
      <arg type="u" direction="in" name="id"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <!-- Draws rectangles of one colour (0xRRGGBB) above every window,
         taking no input, until HideFrame or until the caller leaves the
         bus. Returns the frame's number (0: nothing drawn). -->
    <method name="ShowFrame">
      <arg type="a(iiii)" direction="in" name="strips"/>
      <arg type="u" direction="in" name="rgb"/>
      <arg type="u" direction="out" name="frame"/>
    </method>
    <method name="HideFrame">
      <arg type="u" direction="in" name="frame"/>
    </method>
    <!-- Waits for a click with a cross as the pointer: 1, the point and the
         id of the topmost window there at the click (0 for none) for a
         left click; 0 when Escape or another button cancelled, -1 when the
         pointer could not be taken, -2 when the keyboard could not. -->
    <method name="TrackClick">
      <arg type="i" direction="out" name="result"/>
      <arg type="i" direction="out" name="x"/>
      <arg type="i" direction="out" name="y"/>
      <arg type="u" direction="out" name="window"/>
    </method>
    <!-- kind: "created", "destroyed", "title", "geometry", "state" -->
    <signal name="Changed">
      <arg type="s" name="kind"/>
      <arg type="u" name="id"/>
    </signal>
  </interface>
</node>`;

// The window's id: a number the shell gives no other window while it runs
// (mutter's stable sequence), the same for every caller.
function quendelId(window) {
    return window.get_stable_sequence();
}

// Windows the user sees as windows: not the shell's own helpers (its 1x1
// X window, override-redirect menus and tooltips).
function quendelListed(window) {
    if (window.is_override_redirect())
        return false;
    if (window.get_window_type() === Meta.WindowType.DESKTOP)
        return false;
    const rect = window.get_frame_rect();
    if (rect.width <= 1 && rect.height <= 1 && window.get_pid() === quendelShellPid())
        return false;
    return true;
}

let quendelOwnPid = 0;
function quendelShellPid() {
    if (quendelOwnPid === 0) {
        // /proc/self names the shell's own process.
        quendelOwnPid = parseInt(GLib.file_read_link('/proc/self'), 10);
    }
    return quendelOwnPid;
}

function quendelMaximized(window) {
    if (typeof window.get_maximized === 'function')
        return window.get_maximized() === Meta.MaximizeFlags.BOTH;
    return window.is_maximized();
}

function quendelXid(window) {
    if (window.get_client_type() !== Meta.WindowClientType.X11)
        return 0;
    // mutter describes an X11 window by its X window id, "0x1a00003".
    const match = /^0x([0-9a-fA-F]+)/.exec(window.get_description() || '');
    return match ? parseInt(match[1], 16) : 0;
}

function quendelWindows() {
    const windows = global.get_window_actors()
        .map(actor => actor.get_meta_window())
        .filter(window => window !== null && quendelListed(window));
    // Bottom to top, as the shell stacks them; callers want the top first.
    return global.display.sort_windows_by_stacking(windows).reverse();
}

function quendelFind(id) {
    for (const actor of global.get_window_actors()) {
        const window = actor.get_meta_window();
        if (window !== null && quendelId(window) === id && quendelListed(window))
            return window;
    }
    return null;
}

// The topmost listed window whose frame holds the point, not minimized.
function quendelWindowAt(x, y) {
    for (const window of quendelWindows()) {
        const rect = window.get_frame_rect();
        if (!window.minimized && x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height)
            return window;
    }
    return null;
}

function quendelRow(window) {
    const rect = window.get_frame_rect();
    const parent = window.get_transient_for();
    const pid = window.get_pid();
    return [
        quendelId(window),
        window.get_title() || '',
        window.get_wm_class() || '',
        pid > 0 ? pid : 0,
        rect.x, rect.y, rect.width, rect.height,
        window.minimized,
        quendelMaximized(window),
        window.is_above(),
        window.is_fullscreen(),
        window.get_client_type() === Meta.WindowClientType.X11 ? 'x11' : 'wayland',
        quendelXid(window),
        parent !== null ? quendelId(parent) : 0,
    ];
}

function quendelSetState(window, state, on) {
    switch (state) {
    case 'minimized':
        if (on)
            window.minimize();
        else
            window.unminimize();
        return true;
    case 'maximized':
        if (typeof window.get_maximized === 'function') {
            if (on)
                window.maximize(Meta.MaximizeFlags.BOTH);
            else
                window.unmaximize(Meta.MaximizeFlags.BOTH);
        } else if (on) {
            window.maximize();
        } else {
            window.unmaximize();
        }
        return true;
    case 'above':
        if (on)
            window.make_above();
        else
            window.unmake_above();
        return true;
    case 'fullscreen':
        if (on)
            window.make_fullscreen();
        else
            window.unmake_fullscreen();
        return true;
    default:
        return false;
    }
}

// The events a window sends that the bridge passes on, by kind.
const QUENDEL_WINDOW_SIGNALS = [
    ['notify::title', 'title'],
    ['position-changed', 'geometry'],
    ['size-changed', 'geometry'],
    ['notify::minimized', 'state'],
    ['notify::maximized-horizontally', 'state'],
    ['notify::maximized-vertically', 'state'],
    ['notify::above', 'state'],
    ['notify::fullscreen', 'state'],
];

var QuendelBridge = class QuendelBridge {
    constructor(variant) {
        this._variant = variant;
        this._object = null;
        this._windowSignals = new Map();  // window -> [signal ids]
        this._displaySignal = 0;
        this._callers = new Map();  // unique bus name -> Promise<boolean>
        this._frames = new Map();  // number -> {owner, actors}
        this._nextFrame = 1;
        this._watches = new Map();  // unique bus name -> watch id
        this._pick = null;
    }

    enable() {
        this._object = Gio.DBusExportedObject.wrapJSObject(QUENDEL_XML, this);
        this._object.export(Gio.DBus.session, QUENDEL_PATH);
        for (const actor of global.get_window_actors()) {
            const window = actor.get_meta_window();
            if (window !== null)
                this._follow(window);
        }
        this._displaySignal = global.display.connect('window-created', (display, window) => {
            this._follow(window);
            if (quendelListed(window))
                this._emit('created', window);
        });
    }

    disable() {
        this._endPick(0, 0, 0);
        if (this._displaySignal !== 0)
            global.display.disconnect(this._displaySignal);
        this._displaySignal = 0;
        for (const [window, ids] of this._windowSignals)
            ids.forEach(id => window.disconnect(id));
        this._windowSignals.clear();
        for (const number of [...this._frames.keys()])
            this._hideFrame(number);
        for (const watch of this._watches.values())
            Gio.bus_unwatch_name(watch);
        this._watches.clear();
        this._callers.clear();
        if (this._object !== null) {
            this._object.unexport();
            this._object = null;
        }
    }

    _emit(kind, window) {
        if (this._object !== null)
            this._object.emit_signal('Changed', new GLib.Variant('(su)', [kind, quendelId(window)]));
    }

    _follow(window) {
        if (this._windowSignals.has(window))
            return;
        // mutter notifies the title once per title property an X client
        // sets (WM_NAME, _NET_WM_NAME), the same text included: a title is
        // passed on when it is another.
        let title = window.get_title();
        const ids = QUENDEL_WINDOW_SIGNALS.map(([signal, kind]) =>
            window.connect(signal, () => {
                if (kind === 'title') {
                    if (window.get_title() === title)
                        return;
                    title = window.get_title();
                }
                if (quendelListed(window))
                    this._emit(kind, window);
            }));
        ids.push(window.connect('unmanaged', () => {
            const mine = this._windowSignals.get(window) || [];
            this._windowSignals.delete(window);
            mine.forEach(id => window.disconnect(id));
            if (!window.is_override_redirect())
                this._emit('destroyed', window);
        }));
        this._windowSignals.set(window, ids);
    }

    // Answers only callers that run as the user the shell runs as: the
    // session bus lets no one else connect, and this holds even if it did.
    _allowed(invocation) {
        const sender = invocation.get_sender();
        if (!this._callers.has(sender)) {
            this._callers.set(sender, new Promise(resolve => {
                invocation.get_connection().call(
                    'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                    'GetConnectionUnixUser', new GLib.Variant('(s)', [sender]),
                    new GLib.VariantType('(u)'), Gio.DBusCallFlags.NONE, -1, null,
                    (connection, result) => {
                        try {
                            const [uid] = connection.call_finish(result).deep_unpack();
                            resolve(uid === new Gio.Credentials().get_unix_user());
                        } catch (e) {
                            resolve(false);
                        }
                    });
            }));
            this._watchCaller(sender);
        }
        return this._callers.get(sender);
    }

    // Forgets a caller, its frames and its pick when it leaves the bus.
    _watchCaller(sender) {
        if (this._watches.has(sender))
            return;
        const watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
            Gio.BusNameWatcherFlags.NONE, null, () => {
                Gio.bus_unwatch_name(watch);
                this._watches.delete(sender);
                this._callers.delete(sender);
                for (const [number, frame] of [...this._frames])
                    if (frame.owner === sender)
                        this._hideFrame(number);
                if (this._pick !== null && this._pick.owner === sender)
                    this._endPick(0, 0, 0);
            });
        this._watches.set(sender, watch);
    }

    _answer(invocation, type, body) {
        this._allowed(invocation).then(allowed => {
            if (!allowed) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'the window bridge answers only its own user');
                return;
            }
            try {
                const value = body();
                if (value === undefined)
                    invocation.return_value(null);
                else
                    invocation.return_value(new GLib.Variant(type, value));
            } catch (e) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', String(e));
            }
        });
    }

    AboutAsync(params, invocation) {
        this._answer(invocation, '(sus)', () => [quendelShellVersion, QUENDEL_API_VERSION, this._variant]);
    }

    ListAsync(params, invocation) {
        this._answer(invocation, '(a(ussuiiiibbbbsuu))', () => [quendelWindows().map(quendelRow)]);
    }

    MoveResizeAsync([id, x, y, width, height], invocation) {
        this._answer(invocation, '(b)', () => {
            const window = quendelFind(id);
            if (window === null)
                return [false];
            // An X11 client that keeps to its size steps answers a size
            // with another; mutter then keeps the old place unless the
            // move was asked on its own first.
            window.move_frame(true, x, y);
            window.move_resize_frame(true, x, y, width, height);
            return [true];
        });
    }

    SetStateAsync([id, state, on], invocation) {
        this._answer(invocation, '(b)', () => {
            const window = quendelFind(id);
            return [window !== null && quendelSetState(window, state, on)];
        });
    }

    ActivateAsync([id], invocation) {
        this._answer(invocation, '(b)', () => {
            const window = quendelFind(id);
            if (window === null)
                return [false];
            window.activate(global.get_current_time());
            return [true];
        });
    }

    ShowFrameAsync([strips, rgb], invocation) {
        this._answer(invocation, '(u)', () => {
            if (strips.length === 0)
                return [0];
            const colour = `#${(rgb & 0xFFFFFF).toString(16).padStart(6, '0')}`;
            const actors = strips.map(([x, y, width, height]) => {
                const actor = new St.Widget({
                    x, y, width, height, reactive: false, can_focus: false,
                    style: `background-color: ${colour};`,
                });
                Main.layoutManager.uiGroup.add_child(actor);
                return actor;
            });
            const number = this._nextFrame++;
            this._frames.set(number, {owner: invocation.get_sender(), actors});
            return [number];
        });
    }

    HideFrameAsync([number], invocation) {
        this._answer(invocation, null, () => {
            const frame = this._frames.get(number);
            if (frame !== undefined && frame.owner === invocation.get_sender())
                this._hideFrame(number);
        });
    }

    _hideFrame(number) {
        const frame = this._frames.get(number);
        if (frame === undefined)
            return;
        frame.actors.forEach(actor => actor.destroy());
        this._frames.delete(number);
    }

    TrackClickAsync(params, invocation) {
        this._allowed(invocation).then(allowed => {
            if (!allowed) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'the window bridge answers only its own user');
                return;
            }
            if (this._pick !== null) {
                // One pick at a time: the other one holds the pointer.
                invocation.return_value(new GLib.Variant('(iiiu)', [-1, 0, 0, 0]));
                return;
            }
            this._startPick(invocation);
        });
    }

    _startPick(invocation) {
        const stage = global.stage;
        const actor = new St.Widget({
            x: 0, y: 0, width: stage.width, height: stage.height,
            reactive: true, can_focus: true,
        });
        Main.layoutManager.uiGroup.add_child(actor);
        const grab = Main.pushModal(actor);
        this._pick = {owner: invocation.get_sender(), invocation, actor, grab};
        if (typeof grab.get_seat_state === 'function') {
            const state = grab.get_seat_state();
            if ((state & Clutter.GrabState.POINTER) === 0) {
                this._endPick(-1, 0, 0);
                return;
            }
            if ((state & Clutter.GrabState.KEYBOARD) === 0) {
                this._endPick(-2, 0, 0);
                return;
            }
        }
        global.display.set_cursor(Meta.Cursor.CROSSHAIR);
        actor.connect('button-press-event', (widget, event) => {
            const [x, y] = event.get_coords();
            if (event.get_button() === Clutter.BUTTON_PRIMARY)
                this._endPick(1, Math.round(x), Math.round(y));
            else
                this._endPick(0, 0, 0);
            return Clutter.EVENT_STOP;
        });
        actor.connect('key-press-event', (widget, event) => {
            if (event.get_key_symbol() === Clutter.KEY_Escape)
                this._endPick(0, 0, 0);
            return Clutter.EVENT_STOP;
        });
    }

    _endPick(result, x, y) {
        const pick = this._pick;
        if (pick === null)
            return;
        this._pick = null;
        // The window under the click is taken before the grab ends: its end
        // gives the focus back, which may raise another window.
        const under = result === 1 ? quendelWindowAt(x, y) : null;
        Main.popModal(pick.grab);
        pick.actor.destroy();
        global.display.set_cursor(Meta.Cursor.DEFAULT);
        pick.invocation.return_value(new GLib.Variant('(iiiu)',
            [result, x, y, under !== null ? quendelId(under) : 0]));
    }
};
