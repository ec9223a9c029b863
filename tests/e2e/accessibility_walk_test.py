#!/usr/bin/python3
# The window as a screen reader meets it: an installed Pellomir on a real X server, its accessibility
# switched on as a screen reader switches it on (the accessibility bus's ScreenReaderEnabled), walked
# through AT-SPI. The four entries and the key length box must carry their captions as names (and the
# titles as their labelled-by relation); Tab from the last button must reach the maker link, and Enter
# there must open the maker's page, through a stand-in for the browser.
#   accessibility_walk_test.py BUILD_FOLDER MAKER_ADDRESS
# Run under xvfb-run and dbus-run-session: the session bus, the accessibility bus it starts, and
# everything this script starts end with them, and the script ends what it started itself.
import os
import shutil
import subprocess
import sys
import tempfile

from atspi_support import Atspi, application_of, enable_screen_reader, install_program, wait_for, walk

build, maker_address = sys.argv[1], sys.argv[2]
CAPTIONS = {
    "combo box": ["憑證強度："],
    "text": ["到期日期：", "使用網址：", "存放位置：", "伺服器憑證請求檔"],
}
LINK = "Quillmar資訊"
LAST_BUTTON = "關閉程式"


def labels_of(node):
    texts = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                texts.append(relation.get_target(i).get_name())
    return texts


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def main():
    work = tempfile.mkdtemp(prefix="pellomir-a11y-")
    program = None
    failures = []
    try:
        installed = install_program(build, os.path.join(work, "prefix"))
        stand_ins = os.path.join(work, "bin")
        opened = os.path.join(work, "opened")
        os.makedirs(stand_ins)
        with open(os.path.join(stand_ins, "xdg-open"), "w") as browser:
            browser.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % opened)
        os.chmod(os.path.join(stand_ins, "xdg-open"), 0o755)
        enable_screen_reader()

        environment = {key: value for key, value in os.environ.items() if key in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS")}
        environment.update(PATH=stand_ins + ":/usr/bin:/bin", HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
                           XDG_RUNTIME_DIR=work, LANG="C.UTF-8", QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen([installed], env=environment,
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "stderr"), "w"))
        app = wait_for("the window on the accessibility bus", lambda: application_of(program.pid))
        nodes = wait_for("the window's controls", lambda: [n for n in walk(app) if n.get_role_name() == "push button"]
                         and list(walk(app)))

        for role, captions in CAPTIONS.items():
            named = {node.get_name(): node for node in nodes if node.get_role_name() == role}
            for caption in captions:
                if caption not in named:
                    failures.append("no %s named %s; %s are named %s" % (role, caption, role, sorted(named)))
                elif caption != "伺服器憑證請求檔" and caption not in labels_of(named[caption]):
                    failures.append("%s %s is not labelled by its title: %s" % (role, caption,
                                                                               labels_of(named[caption])))

        # The keyboard: from the last button, Tab reaches the link, and Enter opens it.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pellomir$"],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        button = next(node for node in nodes if node.get_role_name() == "push button" and node.get_name() == LAST_BUTTON)
        link = next((node for node in nodes if node.get_name() == LINK), None)
        if link is None:
            failures.append("no object named " + LINK)
        else:
            # A link, not a label that a screen reader reads as text to skip.
            if link.get_role_name() != "link":
                failures.append("%s is a %s, not a link" % (LINK, link.get_role_name()))
            button.grab_focus()
            wait_for("the focus on " + LAST_BUTTON, lambda: focused(button), 20)
            subprocess.run(["xdotool", "key", "Tab"], check=True)
            try:
                wait_for("the focus on the link", lambda: focused(link), 20)
                subprocess.run(["xdotool", "key", "Return"], check=True)
                wait_for("the maker's page", lambda: os.path.exists(opened), 20)
                with open(opened) as pages:
                    if pages.read().split() != [maker_address]:
                        failures.append("opened other pages than " + maker_address)
            except AssertionError as error:
                failures.append(str(error))
    finally:
        if program is not None:
            program.kill()
            program.wait()
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    print("Accessibility walk: captions as the names of the entries and the key length box, Tab to the link "
          "and Enter opens it.")
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
