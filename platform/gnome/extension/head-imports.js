// GNOME Shell 42-44: the extension is a script of the shell's `imports`.
'use strict';
const {Clutter, Gio, GLib, Meta, St} = imports.gi;
const Main = imports.ui.main;
const quendelShellVersion = imports.misc.config.PACKAGE_VERSION;
