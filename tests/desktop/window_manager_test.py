#!/usr/bin/python3
"""The main window under a real window manager: the tool runs on an X server of its own (Xvfb, on a
display it picks itself) with openbox, and is looked at and driven from outside, as a user would.

It checks that the window manager draws no frame around the window (the skin is the only one), that
the window stays an ordinary window with its caption and icon in the taskbar, that dragging the
skin's title band moves it, that neither maximising nor filling the screen takes, that the skin's
minimise button minimises it, and that the window manager's close ends the program with exit code 0.

usage: window_manager_test.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

CAPTION = "号码生成工具"
WIDTH, HEIGHT = 641, 351
TITLE_BAND = 16  # the height of the skin's title band, which moves the window

# openbox with the default settings, and key bindings through which the test asks it, as a user
# would, to maximise the focused window and to make it fill the screen.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="C-A-m"><action name="Maximize"/></keybind>
    <keybind key="C-A-f"><action name="ToggleFullscreen"/></keybind>
  </keyboard>
</openbox_config>
"""

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_for(probe, seconds=10.0, interval=0.05):
    """Calls probe until it gives something true; gives that, or the last answer at the deadline."""
    deadline = time.monotonic() + seconds
    while True:
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(interval)


class Desktop:
    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="numberlist-desktop-")
        self.processes = []
        self.env = dict(os.environ)
        self.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"):
            self.env.pop(name, None)

    def start(self, command, **options):
        process = subprocess.Popen(command, env=self.env, **options)
        self.processes.append(process)
        return process

    def start_server(self):
        # Xvfb picks a display number that is free and writes it to the pipe.
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def start_window_manager(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "openbox")
        os.makedirs(folder)
        with open(os.path.join(folder, "rc.xml"), "w") as rc:
            rc.write(OPENBOX_RC)
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run("xprop", "-root")):
            raise RuntimeError("openbox did not start")

    def run(self, *command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=30)
        return result.stdout

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class Window:
    def __init__(self, desktop, id):
        self.desktop, self.id = desktop, id

    def property(self, name):
        """The value of one property as xprop prints it after "=" or ":", or None when it is not set."""
        out = self.desktop.run("xprop", "-id", self.id, name)
        for separator in (" = ", ":"):
            if separator in out and "not found" not in out and "no such atom" not in out:
                return out.split(separator, 1)[1].strip()
        return None

    def atoms(self, name):
        value = self.property(name)
        return [atom.strip() for atom in value.split(",")] if value else []

    def geometry(self):
        values = {}
        for line in self.desktop.xdotool("getwindowgeometry", "--shell", self.id).splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values.get("X"), values.get("Y"), values.get("WIDTH"), values.get("HEIGHT")

    def state(self):
        out = self.desktop.run("xprop", "-id", self.id, "WM_STATE")
        return out.split("window state:", 1)[1].split()[0] if "window state:" in out else None


def drag(desktop, window, local, by, steps):
    """Presses the left button at local (a point of the window), moves the mouse by by in steps
    and releases it once the window has stopped moving; gives where the window ended."""
    x, y, _, _ = window.geometry()
    start = (x + local[0], y + local[1])
    # The mouse comes to the point and rests there before the press, as a hand brings it: a press
    # right after the pointer was warped in from elsewhere can reach the program before it has
    # seen the pointer over its window at all.
    desktop.xdotool("mousemove", "--sync", str(start[0] - 2), str(start[1]))
    desktop.xdotool("mousemove", "--sync", str(start[0]), str(start[1]))
    time.sleep(0.2)
    desktop.xdotool("mousedown", "1")
    time.sleep(0.2)
    for step in range(1, steps + 1):
        desktop.xdotool("mousemove", str(start[0] + by[0] * step // steps), str(start[1] + by[1] * step // steps))
        time.sleep(0.01)
    last = None
    for _ in range(40):
        time.sleep(0.05)
        now = window.geometry()[:2]
        if now == last:
            break
        last = now
    desktop.xdotool("mouseup", "1")
    time.sleep(0.2)
    return window.geometry()[:2]


def main():
    program = sys.argv[1]
    desktop = Desktop()
    try:
        desktop.start_server()
        desktop.start_window_manager()
        desktop.env["QT_QPA_PLATFORM"] = "xcb"
        tool = desktop.start([program], stdout=subprocess.DEVNULL)
        found = wait_for(lambda: desktop.xdotool("search", "--onlyvisible", "--name", "^" + CAPTION + "$").split(),
                         seconds=30)
        if not check(bool(found), "the main window appears"):
            return 1
        window = Window(desktop, found[0])
        check(wait_for(lambda: window.state() == "Normal" and window.property("_NET_FRAME_EXTENTS") is not None),
              "the window manager manages the window")

        # No frame of the window manager's: the window asks for no decoration, and gets none.
        hints = [int(v, 16) for v in (window.property("_MOTIF_WM_HINTS") or "").split(",") if v.strip()]
        check(len(hints) >= 3 and hints[0] & 2 and hints[2] == 0,
              "the window asks for no decoration (_MOTIF_WM_HINTS %s)" % hints)
        check(window.property("_NET_FRAME_EXTENTS") == "0, 0, 0, 0",
              "the window manager draws no frame (_NET_FRAME_EXTENTS %s)" % window.property("_NET_FRAME_EXTENTS"))
        x, y, width, height = window.geometry()
        check((width, height) == (WIDTH, HEIGHT), "the window is %dx%d (%sx%s)" % (WIDTH, HEIGHT, width, height))

        # An ordinary window in the taskbar, with its caption and icon; not above the others.
        check("_NET_WM_WINDOW_TYPE_NORMAL" in window.atoms("_NET_WM_WINDOW_TYPE"), "a normal window")
        states = window.atoms("_NET_WM_STATE")
        check(not {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"} & set(states),
              "in the taskbar and not always on top (_NET_WM_STATE %s)" % states)
        check(window.property("_NET_WM_NAME") == '"%s"' % CAPTION, "the caption is the window's name")
        check("Icon (64 x 64)" in desktop.run("xprop", "-id", window.id, "_NET_WM_ICON"), "a 64 x 64 icon")
        allowed = window.atoms("_NET_WM_ALLOWED_ACTIONS")
        check(not [a for a in allowed if "MAXIMIZE" in a], "no maximise offered (%s)" % allowed)

        # Dragging the skin's title band moves the window with the mouse. The window manager takes
        # over once the mouse has moved a little way, from where the window stands then, so the
        # window may trail the mouse by the one step of it that came in meanwhile.
        steps = 25
        moved = drag(desktop, window, (300, TITLE_BAND // 2), (-100, -50), steps)
        check(abs(moved[0] - (x - 100)) <= 100 // steps and abs(moved[1] - (y - 50)) <= 50 // steps,
              "dragging the title band moves the window from %s to %s (%s)" % ((x, y), (x - 100, y - 50), moved))
        x, y = moved
        moved = drag(desktop, window, (5, HEIGHT - 8), (60, 40), 10)
        check(moved == (x, y), "dragging below the title band leaves the window where it is (%s)" % (moved,))

        # Neither a double-click on the band nor the window manager maximises the window or makes it
        # fill the screen.
        desktop.xdotool("windowactivate", "--sync", window.id)
        desktop.xdotool("mousemove", "--sync", str(x + 300), str(y + TITLE_BAND // 2))
        desktop.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        for keys, what in (("ctrl+alt+m", "maximise"), ("ctrl+alt+f", "fill the screen")):
            desktop.xdotool("key", "--clearmodifiers", keys)
            time.sleep(1.0)
            states = window.atoms("_NET_WM_STATE")
            check(not [s for s in states if "MAXIMIZED" in s or "FULLSCREEN" in s],
                  "asked to %s, the window stays as it was (_NET_WM_STATE %s)" % (what, states))
            check(wait_for(lambda: window.geometry() == (x, y, WIDTH, HEIGHT), seconds=3),
                  "asked to %s, the window keeps its place and size (%s)" % (what, window.geometry()))

        # The skin's minimise button minimises the window; it comes back as it was.
        desktop.xdotool("mousemove", "--sync", str(x + WIDTH - 39 - 14), str(y + 10))
        desktop.xdotool("click", "1")
        check(wait_for(lambda: window.state() == "Iconic", seconds=5), "the minimise button minimises the window")
        desktop.xdotool("windowactivate", "--sync", window.id)
        check(wait_for(lambda: window.state() == "Normal", seconds=5), "the window comes back")
        check(window.geometry() == (x, y, WIDTH, HEIGHT), "where it was (%s)" % (window.geometry(),))

        # The window manager's close (Alt+F4) closes the window and ends the program.
        desktop.xdotool("windowactivate", "--sync", window.id)
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        try:
            code = tool.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "the window manager's close ends the program with exit code 0 (%s)" % code)
    finally:
        desktop.stop()
    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
