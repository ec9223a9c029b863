#!/usr/bin/python3
# An installed Pellomir in a Wayland session without Xwayland: Weston, its clients without DISPLAY,
# and foot as the terminal. The program must start on Qt's Wayland plugin (and not on X), and a whole
# client-only job must complete through foot, the window driven through AT-SPI (there is no X server
# to type into), OpenSSL answered by the scripted console inside foot.
#
# Weston's headless backend offers its clients no seat, without which foot will not start: Weston
# runs on its X11 backend inside xvfb-run instead, which its clients never see.
#   wayland_job_test.py BUILD_FOLDER SCRIPTED_CONSOLE
# Run under xvfb-run and dbus-run-session; the script ends what it starts, also when it fails.
import os
import shutil
import subprocess
import sys
import tempfile

from atspi_support import application_of, enable_screen_reader, find, install_program, press, wait_for, walk

build, console = sys.argv[1], os.path.abspath(sys.argv[2])
HOST = "www.pellomir.test"
PASS = "correct horse battery"
COMPLETED = "SSL 憑證產生完成!"


def children_named(name, parent):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as comm, open("/proc/%s/stat" % entry) as stat:
                if comm.read().strip() == name and int(stat.read().rsplit(")", 1)[1].split()[1]) == parent:
                    found.append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    return found


def loaded_libraries(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return maps.read()


def main():
    work = tempfile.mkdtemp(prefix="pellomir-wayland-")
    started = []
    failures = []
    try:
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700)
        socket = "pellomir-%d" % os.getpid()
        weston = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--no-config",
                                   "--socket=" + socket, "--idle-time=0"],
                                  env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(work, "weston.log"), "w"))
        started.append(weston)
        wait_for("Weston's socket", lambda: os.path.exists(os.path.join(runtime, socket)), 30)

        installed = install_program(build, os.path.join(work, "prefix"))
        save = os.path.join(work, "save")
        os.makedirs(save)
        script = os.path.join(work, "console.script")
        with open(script, "w") as answers:
            answers.write("pass phrase => %s\nCountry Name => TW\nState or Province Name => \nLocality Name => \n"
                          "Organization Name => Pellomir Test\nOrganizational Unit Name => \nCommon Name => %s\n"
                          "Email Address => \nExport Password => export pfx 2026\n" % (PASS, HOST))
        enable_screen_reader()
        # A Wayland session's environment: no DISPLAY, and Qt left to choose its plugin.
        environment = {"PATH": "/usr/bin:/bin", "HOME": work, "XDG_DATA_HOME": os.path.join(work, "data"),
                       "XDG_RUNTIME_DIR": runtime, "WAYLAND_DISPLAY": socket, "LANG": "C.UTF-8",
                       "DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"],
                       "PELLOMIR_TERMINAL": "foot " + console, "PELLOMIR_CONSOLE_SCRIPT": script,
                       "PELLOMIR_CONSOLE_LOG": os.path.join(work, "console.log")}
        program = subprocess.Popen([installed], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(work, "stderr"), "w"))
        started.append(program)
        app = wait_for("the window on the accessibility bus", lambda: application_of(program.pid))
        libraries = loaded_libraries(program.pid)
        if "libqwayland" not in libraries or "libqxcb" in libraries:
            failures.append("the window does not run on Qt's Wayland plugin alone")

        create = wait_for("the window's controls", lambda: find(app, "push button", "產生 SSL 憑證"))
        find(app, "text", "使用網址：").set_text_contents(HOST)
        find(app, "text", "存放位置：").set_text_contents(save)
        press(create)

        # The job's consoles are foot's, started by the program.
        hosted = []

        def completion():
            hosted.extend(children_named("foot", program.pid))
            if program.poll() is not None:
                raise AssertionError("the program ended during the job (%s)" % (
                    "signal %d" % -program.returncode if program.returncode < 0 else "exit %d" % program.returncode))
            for node in walk(app):
                if node.get_role_name() in ("alert", "dialog"):
                    return node
            return None

        # The job ends with a message box: the completion, or what failed.
        box = wait_for("the message at the end of the job", completion, 240)
        said = " ".join(label.get_name() or "" for label in walk(box))
        press(find(box, "push button"))
        if COMPLETED not in said:
            failures.append("the job ended with: " + said)
        if not hosted:
            failures.append("no foot console was seen")
        files = sorted(os.listdir(os.path.join(save, HOST)))
        if files != ["client.cer", "client.crt", "client.key", "client.pfx"]:
            failures.append("the output folder holds %s" % files)
        elif subprocess.run(["openssl", "rsa", "-in", os.path.join(save, HOST, "client.key"), "-passin",
                             "pass:" + PASS, "-check", "-noout"], stdout=subprocess.DEVNULL).returncode != 0:
            failures.append("client.key does not open with the pass phrase")
    except AssertionError as error:
        failures.append(str(error))
        for log in ("console.log", "stderr", "weston.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                with open(path, errors="replace") as text:
                    print("--- %s\n%s" % (log, text.read()[-3000:]), file=sys.stderr)
    finally:
        for process in reversed(started):
            process.kill()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    print("Wayland job: the window on the Wayland plugin, a client-only job through foot.")
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
