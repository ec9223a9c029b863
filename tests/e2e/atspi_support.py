# What the tests that read the window through AT-SPI share: waiting, walking the tree, finding the
# program's application and pressing its controls.
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402,F401


def wait_for(what, check, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
            return app
    return None


def find(app, role, name=None):
    for node in walk(app):
        if node.get_role_name() == role and (name is None or node.get_name() == name):
            return node
    return None


def press(node):
    for i in range(node.get_n_actions()):
        if node.get_action_name(i) in ("Press", "press", "click"):
            node.do_action(i)
            return
    raise AssertionError("%s %s cannot be pressed" % (node.get_role_name(), node.get_name()))


def enable_screen_reader():
    """Switches accessibility on as a screen reader does, before the programs it reads start."""
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                    "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "ScreenReaderEnabled",
                    "<true>"], check=True, stdout=subprocess.DEVNULL)


def install_program(build, prefix):
    """The program as `cmake --install` lays it in a fresh prefix; the path of bin/pellomir."""
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    return prefix + "/bin/pellomir"
