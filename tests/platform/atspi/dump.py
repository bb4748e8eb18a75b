#!/usr/bin/python3
"""The accessibility tree of one application, read with pyatspi (the
field's reference client), one line per element, in the form the
library's reader prints (tests/platform/atspi/atspi_tree.cpp) so that the
two can be compared line by line:

    <two spaces per level><AT-SPI role> | <name> | <states> | <x,y,w,h or ->

States are the ones the library reports (its State bits, by AT-SPI's names),
sorted. Extents are screen coordinates; an element without a place on the
screen (hidden items report x = -2147483648 or -1, or an empty size) has "-".
An element met twice (one object under two parents) is listed once.

    dump.py --pid PID            the tree of the application of that process
    dump.py --pid PID --ready    exit 0 once it has a top-level element
    dump.py --pid PID --at X Y   the deepest showing element at a screen point
    dump.py --pid PID --text ROLE NAME   the text of the first such element
    dump.py --pid PID --time     reads the tree; prints elements and ms
"""
import argparse
import sys
import time

import pyatspi
from gi.repository import Atspi

STATES = [
    (pyatspi.STATE_ACTIVE, "active"), (pyatspi.STATE_CHECKED, "checked"),
    (pyatspi.STATE_EDITABLE, "editable"), (pyatspi.STATE_ENABLED, "enabled"),
    (pyatspi.STATE_EXPANDABLE, "expandable"), (pyatspi.STATE_EXPANDED, "expanded"),
    (pyatspi.STATE_FOCUSABLE, "focusable"), (pyatspi.STATE_FOCUSED, "focused"),
    (pyatspi.STATE_MODAL, "modal"), (pyatspi.STATE_MULTI_LINE, "multi-line"),
    (pyatspi.STATE_SELECTABLE, "selectable"), (pyatspi.STATE_SELECTED, "selected"),
    (pyatspi.STATE_SHOWING, "showing"), (pyatspi.STATE_VISIBLE, "visible"),
    (pyatspi.STATE_CHECKABLE, "checkable"), (pyatspi.STATE_READ_ONLY, "read-only"),
]


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def rect_of(acc):
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    if e.x == -2147483648 or e.y == -2147483648 or e.width <= 0 or e.height <= 0:
        return None
    if e.x == -1 and e.y == -1 and e.width <= 1 and e.height <= 1:
        return None
    return (e.x, e.y, e.width, e.height)


def line(acc, depth):
    role = Atspi.role_get_name(acc.getRole())
    states = acc.getState()
    names = sorted(n for s, n in STATES if states.contains(s))
    r = rect_of(acc) if role != "application" else None
    where = "-" if r is None else "%d,%d,%d,%d" % r
    name = (acc.name or "").replace("\n", "\\n")
    return "%s%s | %s | %s | %s" % ("  " * (depth - 1), role, name, " ".join(names), where)


def walk(app, out):
    seen = set()

    def visit(acc, depth):
        key = (acc.app.bus_name, acc.path)
        if key in seen:
            return
        seen.add(key)
        if depth > 0:
            out.append(line(acc, depth))
        for child in acc:
            if child is not None:
                visit(child, depth + 1)

    visit(app, 0)


def deepest_at(app, x, y):
    """Down from each showing top-level element, the last showing child
    whose extents hold the point."""
    found = None
    for top in app:
        if top is None or not top.getState().contains(pyatspi.STATE_SHOWING):
            continue
        r = rect_of(top)
        if r is None or not (r[0] <= x < r[0] + r[2] and r[1] <= y < r[1] + r[3]):
            continue
        at = top
        while True:
            nxt = None
            for child in at:
                if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                c = rect_of(child)
                if c is not None and c[0] <= x < c[0] + c[2] and c[1] <= y < c[1] + c[3]:
                    nxt = child
            if nxt is None:
                break
            at = nxt
        found = at
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--ready", action="store_true")
    parser.add_argument("--at", nargs=2, type=int)
    parser.add_argument("--text", nargs=2)
    parser.add_argument("--time", action="store_true")
    args = parser.parse_args()
    start = time.monotonic()
    app = app_of(args.pid)
    if args.ready:
        return 0 if app is not None and app.childCount > 0 else 1
    if app is None:
        print("no application of process %d" % args.pid, file=sys.stderr)
        return 1
    if args.at:
        acc = deepest_at(app, args.at[0], args.at[1])
        if acc is None:
            return 1
        print(line(acc, 1))
        return 0
    if args.text:
        match = pyatspi.findDescendant(
            app, lambda a: Atspi.role_get_name(a.getRole()) == args.text[0] and a.name == args.text[1])
        if match is None:
            return 1
        t = match.queryText()
        print(t.getText(0, -1))
        return 0
    out = []
    walk(app, out)
    if args.time:
        print("%d %.1f" % (len(out), (time.monotonic() - start) * 1000))
        return 0
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
