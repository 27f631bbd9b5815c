#!/usr/bin/python3
"""What a screen reader or an automation tool finds of the monitor over AT-SPI while the machine
counts: the demo at the line's full rate, every report with a new count. Run it on a desktop of
its own (tests/desktop-session), which gives it the session bus that the assistive-technology
bus starts on.

Usage: screen_reader_check.py DEMO_PROGRAM

The demo runs from a copy of its own, with the simulator beside it, so that the settings file it
writes beside itself is no other test's.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

SELECTOR_TEXTS = {"0.5", "1", "2", "3", "4", "5", "SN"}
COUNT_STEP = 37

results = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    results.append(condition)


def wait_for(find, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    return None


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def window(app, title):
    """A top-level window of the application by its title."""
    for child in app:
        if child is not None and child.name == title:
            return child
    return None


def find(root, role, name):
    # By the role itself: its name is AT-SPI's to choose ("push button" became "button").
    if root.getRole() == role and root.name == name:
        return root
    for child in root:
        if child is not None:
            found = find(child, role, name)
            if found is not None:
                return found
    return None


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def labels_of(accessible):
    return [
        relation.getTarget(index).name
        for relation in accessible.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
        for index in range(relation.getNTargets())
    ]


def is_count(text):
    return text.isdigit() and int(text) % COUNT_STEP == 0


def announcements_of(accessible_name, seconds):
    """The new texts announced for the object of this name during so many seconds."""
    told = []

    def on_text_inserted(event):
        if event.source is not None and event.source.name == accessible_name:
            told.append((time.monotonic(), event.any_data))

    pyatspi.Registry.registerEventListener(on_text_inserted, "object:text-changed:insert")
    # Qt sends an event only once the registry has told it that someone listens.
    GLib.timeout_add(1500, lambda: told.clear())
    GLib.timeout_add(int(1500 + seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_text_inserted, "object:text-changed:insert")
    return told


def check_main_window(main):
    count = find(main, pyatspi.ROLE_LABEL, "Count")
    check(count is not None, "the count display is a label named Count")
    if count is None:
        return
    counting = wait_for(lambda: is_count(text_of(count)), 30)
    check(counting, "the count display reads a count of the simulator's: %r" % text_of(count))

    first = text_of(count)
    time.sleep(0.5)
    second = text_of(count)
    check(is_count(second) and int(second) > int(first),
          "read half a second apart, it reads the later count: %s, then %s" % (first, second))

    selector = find(main, pyatspi.ROLE_LABEL, "Selector")
    check(selector is not None and text_of(selector) in SELECTOR_TEXTS,
          "the selector display reads a selector text: %r" % (selector and text_of(selector)))
    check(find(main, pyatspi.ROLE_LABEL, "COUNT") is not None, "the COUNT caption is a label")

    lamp = find(main, pyatspi.ROLE_IMAGE, "RECEIVE DATA")
    check(lamp is not None, "the receive lamp is an image named RECEIVE DATA")
    check(lamp is not None and text_of(lamp) == "Receiving",
          "the lamp reads Receiving: %r" % (lamp and text_of(lamp)))
    check(lamp is not None and "RECEIVE DATA" in labels_of(lamp),
          "the lamp is labelled by RECEIVE DATA")
    for name in ("RESET", "SETTING", "Selector up", "Selector down"):
        check(find(main, pyatspi.ROLE_PUSH_BUTTON, name) is not None,
              "a push button named %s" % name)

    told = announcements_of("Count", 3.0)
    check(1 <= len(told) <= 4,
          "in 3 s at 120 new counts a second, the count is announced at most once a second: "
          "%d times" % len(told))
    check(all(is_count(text) for _, text in told),
          "each announcement carries a count: %s" % [text for _, text in told])


def check_settings_window(app, main):
    setting = find(main, pyatspi.ROLE_PUSH_BUTTON, "SETTING")
    if setting is None:
        return
    setting.queryAction().doAction(0)
    settings = wait_for(lambda: window(app, "SETTING"), 10)
    check(settings is not None, "SETTING opens the settings window, named SETTING")
    check(settings is not None and settings.getRole() == pyatspi.ROLE_FRAME,
          "the settings window is a window: %s" % (settings and settings.getRoleName()))
    if settings is None:
        return
    for name, text in (("Serial Number:", "1193046"), ("Warranty Start:", "2020/05/07")):
        field = find(settings, pyatspi.ROLE_TEXT, name)
        check(field is not None, "a field named %s" % name)
        check(field is not None and text_of(field) == text,
              "%s reads %s: %r" % (name, text, field and text_of(field)))
        check(field is not None and name in labels_of(field), "%s labels its field" % name)
    ports = [child for child in find(settings, pyatspi.ROLE_PANEL, "Communication")
             if child.getRole() == pyatspi.ROLE_COMBO_BOX]
    check(len(ports) == 1 and "Communication" in labels_of(ports[0]),
          "the port list is labelled by its group, Communication")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    programs = os.path.dirname(os.path.abspath(sys.argv[1]))
    with tempfile.TemporaryDirectory() as directory:
        for program in (os.path.basename(sys.argv[1]), "reeltally-sim"):
            shutil.copy(os.path.join(programs, program), directory)
        demo = subprocess.Popen(
            [os.path.join(directory, os.path.basename(sys.argv[1])), "--rate", "120",
             "--count-rate", "0", "--count-step", str(COUNT_STEP)],
            env=dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            app = wait_for(lambda: application("REELTALLY"), 30)
            check(app is not None, "the monitor is on the desktop's list of applications")
            main = app and wait_for(lambda: window(app, "REELTALLY"), 30)
            check(main is not None, "its main window is named REELTALLY")
            check(main is not None and main.getRole() == pyatspi.ROLE_FRAME,
                  "its main window is a window: %s" % (main and main.getRoleName()))
            if main is not None:
                check_main_window(main)
                check_settings_window(app, main)
        finally:
            demo.send_signal(signal.SIGTERM)
            demo.wait(20)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    sys.exit(1 if failed else 0)


main()
