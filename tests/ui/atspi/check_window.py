#!/usr/bin/python3
"""Reads Tavlin's window through AT-SPI as a screen reader does, and drives it from the keyboard.

Run by run_atspi_window.sh, which provides the display, the accessibility bus, the program and its
cameras. Every wait is bounded; the first failed check ends the run with a message and status 1.
"""
import argparse
import subprocess
import sys
import time

import pyatspi

WAIT = 15.0  # seconds for anything the program has to show
POLL = 0.1


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def wait_for(what, probe, timeout=WAIT):
    """Polls probe() until it returns something true; returns that, or fails naming what."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # an object can go while it is read
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise CheckFailed(f"not seen within {timeout:.0f} s: {what}")
        time.sleep(POLL)


def children(acc):
    acc.clear_cache()
    out = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            out.append(child)
    return out


def walk(acc, depth=0, limit=8):
    yield acc
    if depth < limit:
        for child in children(acc):
            yield from walk(child, depth + 1, limit)


def find(root, role, name=None):
    return [a for a in walk(root) if a.getRoleName() == role and (name is None or a.name == name)]


def describe(acc, depth=0, limit=6):
    lines = ["  " * depth + f"[{acc.getRoleName()}] {acc.name!r}"]
    if depth < limit:
        for child in children(acc):
            lines.extend(describe(child, depth + 1, limit))
    return lines


def labels_of(acc):
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names.extend(relation.getTarget(i).name for i in range(relation.getNTargets()))
    return names


def rows(table):
    """The list's rows as lists of cell texts, read through the table interface."""
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]


def has_table(acc):
    try:
        acc.queryTable()
        return True
    except NotImplementedError:
        return False


def selected_rows(table):
    return sorted(table.queryTable().getSelectedRows())


def has_state(acc, state):
    return acc.getState().contains(state)


def keys(*names):
    """Presses keys as the user does (X test input to the focused window)."""
    subprocess.run(["xdotool", "key", "--delay", "80", *names], check=True, timeout=20)


class Window:
    def __init__(self, app_pid):
        self.app_pid = app_pid

    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.app_pid:
                    return app
            except Exception:
                continue
        return None

    def top(self, role, name):
        """A top-level window of the program with this role and name, or None."""
        app = self.app()
        if app is None:
            return None
        for window in children(app):
            if window.getRoleName() == role and window.name == name:
                return window
        return None

    def focused(self, root):
        for acc in walk(root):
            if has_state(acc, pyatspi.STATE_FOCUSED):
                return acc
        return None

    def open_menu(self, window):
        menus = [c for c in children(window) if c.getRoleName() == "popup menu"]
        return menus[0] if menus else None


def menu_items(menu):
    return [c.name for c in children(menu) if c.getRoleName() == "menu item"]


def selected_item(menu):
    for item in children(menu):
        if has_state(item, pyatspi.STATE_SELECTED) or has_state(item, pyatspi.STATE_FOCUSED):
            return item.name
    return None


def run(app_pid):
    w = Window(app_pid)
    main = wait_for('the main window, a frame named "IP Brenvik"', lambda: w.top("frame", "IP Brenvik"))

    # The camera list: a table with its column headers, filled by the two cameras.
    headers = [h.name for h in find(main, "table column header")]
    check(headers == ["Device", "Name", "IP Address", "P2P-ID"], f"column headers: {headers}")
    # A combo box's name is its text on this desktop; its label reaches a screen reader as the
    # "labelled by" relation.
    combo = find(main, "combo box")
    check(len(combo) == 1 and labels_of(combo[0]) == ["Language"],
          f"combo boxes and their labels: {[(c.name, labels_of(c)) for c in combo]}")

    # The keyboard starts on the list, on its first row but selecting none (Qt's way); Down and Up
    # select the first row, as a user does.
    table = [c for c in children(main) if has_table(c)]
    check(len(table) == 1, f"one table among the window's children: {[c.getRoleName() for c in children(main)]}")
    table = table[0]
    check(table.getRoleName() == "table", f"the list's role: {table.getRoleName()}")
    t = table.queryTable()
    header_names = [t.getColumnHeader(c).name for c in range(t.nColumns)]
    check(header_names == ["Device", "Name", "IP Address", "P2P-ID"], f"the table's column headers: {header_names}")
    wait_for("the list to have the focus", lambda: has_state(table, pyatspi.STATE_FOCUSED))
    wait_for("both cameras in the list", lambda: len(rows(table)) == 2)
    keys("Down", "Up")
    wait_for("the first row selected", lambda: selected_rows(table) == [0])

    # The Menu key opens the context menu on the selected row; its five items are in the tree.
    keys("Menu")
    menu = wait_for("the context menu after the Menu key", lambda: w.open_menu(main))
    items = menu_items(menu)
    check(items == ["Basic Information", "Network Setting", "Refresh Camera List", "Clear Arp Buffer",
                    "About Brenvik"], f"context menu items: {items}")
    check(wait_for("a highlighted first item", lambda: selected_item(menu)) == "Basic Information",
          "the first item is highlighted")
    keys("Escape")
    wait_for("the context menu to close", lambda: w.open_menu(main) is None)

    # Shift+F10 does the same; its second item opens the network-setting dialog, whose every edit
    # and address field is named by its label.
    keys("shift+F10")
    menu = wait_for("the context menu after Shift+F10", lambda: w.open_menu(main))
    keys("Down", "Return")
    dialog = wait_for('the dialog "Network Setting"', lambda: w.top("dialog", "Network Setting"))
    fields = sorted((a.getRoleName(), a.name) for a in walk(dialog) if a.getRoleName() in ("text", "password text"))
    expected = sorted([("text", "IP Addr")] * 4 + [("text", "Submask")] * 4 + [("text", "Gateway")] * 4 +
                      [("text", "DNS ")] * 4 + [("text", "Http Port"), ("text", "User"),
                                                ("password text", "Password")])
    check(fields == expected, f"edits and their names: {fields}")
    panels = sorted(a.name for a in find(dialog, "panel") if a.name)  # the group box has no title
    check(panels == sorted(["IP Addr", "Submask", "Gateway", "DNS "]), f"address controls: {panels}")

    # Arrow keys move among the controls of a group: OK, Cancel and the edits above them form one.
    ok = find(dialog, "push button", "OK")[0]
    cancel = find(dialog, "push button", "Cancel")[0]
    wait_for("the focus on the DHCP check box", lambda: has_state(find(dialog, "check box", "DHCP")[0], pyatspi.STATE_FOCUSED))
    keys(*["Tab"] * 8)
    wait_for("the focus on OK after eight Tabs", lambda: has_state(ok, pyatspi.STATE_FOCUSED))
    keys("Right")
    wait_for("the focus on Cancel after Right", lambda: has_state(cancel, pyatspi.STATE_FOCUSED))
    keys("Down")
    port = find(dialog, "text", "Http Port")[0]
    wait_for("the focus round the group to the port edit after Down", lambda: has_state(port, pyatspi.STATE_FOCUSED))
    keys("shift+Tab", "Up")  # from DHCP, alone in its group, nowhere
    keys("Tab")
    wait_for("the focus back on the port edit", lambda: has_state(port, pyatspi.STATE_FOCUSED))
    keys("Escape")
    wait_for("the network-setting dialog to close", lambda: w.top("dialog", "Network Setting") is None)

    # The first item opens the basic-information dialog, a dialog named by its title.
    keys("Menu", "Return")
    wait_for('the dialog "Basic Infomation"', lambda: w.top("dialog", "Basic Infomation"))
    keys("Escape")
    wait_for("the basic-information dialog to close", lambda: w.top("dialog", "Basic Infomation") is None)

    # The window manager keeps Alt+Space: the About entry of the window menu is reached with
    # Shift+F10 (or the Menu key) on a control that has no menu of its own, here the language box.
    keys("Tab")
    wait_for("the focus on the language box", lambda: has_state(find(main, "combo box")[0], pyatspi.STATE_FOCUSED))
    keys("shift+F10")
    menu = wait_for("the window menu", lambda: w.open_menu(main))
    items = menu_items(menu)
    check(items == ["Minimize", "Close", "About Brenvik(A)..."], f"window menu items: {items}")
    for _ in range(len(items)):
        if selected_item(menu) == "About Brenvik(A)...":
            break
        keys("Down")
        time.sleep(0.3)
    check(selected_item(menu) == "About Brenvik(A)...", "Down reaches the About entry")
    keys("Return")
    about = wait_for('the About dialog "IP Brenvik"', lambda: w.top("dialog", "IP Brenvik"))
    check(find(about, "label", "Version 13.1.0.1"), "the About dialog shows its version")
    keys("Escape")
    wait_for("the About dialog to close", lambda: w.top("dialog", "IP Brenvik") is None)
    check(w.top("frame", "IP Brenvik") is not None, "the main window stays")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app-pid", type=int, required=True)
    args = parser.parse_args()
    try:
        return run(args.app_pid)
    except CheckFailed as failure:
        print(f"check_window: FAILED: {failure}", file=sys.stderr)
        app = Window(args.app_pid).app()
        if app is not None:
            print("check_window: the program's tree:\n" + "\n".join(describe(app)), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
