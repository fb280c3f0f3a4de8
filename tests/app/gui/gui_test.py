#!/usr/bin/env python3
"""Runs the desktop program on the X display in DISPLAY (a private Xvfb, see
with-xvfb.sh) and checks it as a person would: it looks at screenshots, reads
the status line, opens menus, clicks tools, drags with the mouse and closes the
window. One case per run: gui_test.py --program PATH --artifacts DIR CASE.

The picture is 600 × 400 pixels at 100 pixels per world unit with world (0, 4)
at its top-left corner, which is the top-left corner of the area between the
tool bar and the status bar."""

import argparse
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen  # noqa: E402
import x11close  # noqa: E402

TITLE = "Tok World"
PICTURE_W, PICTURE_H = 600, 400
CLIENT_H = PICTURE_H + 5
SPEED_ITEMS = ["Step by step", "/10 slow time", "x1 real time", "x3 time factor", "x10 time factor",
               "x30 time factor", "x100 time factor", "Maximum speed"]
DISPLAY_ITEMS = ["30 Frames Per Second", "60 FPS", "90 FPS"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def to_pixel(x, y):
    """World coordinates to picture pixels."""
    return round(100 * x), round(400 - 100 * y)


class Program:
    """The program under test, started in a scratch directory (a capture
    writes its file into the working directory)."""

    def __init__(self, path, artifacts, args=(), cwd=None):
        """args: command-line arguments; cwd: the working directory, by
        default a fresh scratch directory (workdir, which also holds the
        program's output)."""
        self.path = path
        self.artifacts = artifacts
        self.workdir = tempfile.mkdtemp(prefix="tokworld-gui-")
        self.out = open(os.path.join(self.workdir, "stdout.txt"), "w+")
        self.err = open(os.path.join(self.workdir, "stderr.txt"), "w+")
        # Settings stay in the scratch directory: the recent scenes, and GTK's
        # (the file dialog's) in memory, since there is no session bus.
        env = dict(os.environ, XDG_CONFIG_HOME=self.workdir, GSETTINGS_BACKEND="memory")
        self.process = subprocess.Popen([path, *args], cwd=cwd or self.workdir, stdout=self.out, stderr=self.err,
                                        stdin=subprocess.DEVNULL, env=env)
        self.window = screen.find_window(TITLE, timeout=60)
        check(self.window is not None, "no window titled %r appeared within 60 s" % TITLE)
        self.x, self.y, self.width, self.height = screen.window_geometry(self.window)
        self.client = self._find_client_origin()

    def _find_client_origin(self):
        """Top-left corner of the area between tool bar and status bar: the
        first row of a 405-row band whose left and right picture columns are
        white (the tool bar and status bar are grey)."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            pic = screen.screenshot()
            columns = [self.x + 1, self.x + PICTURE_W - 2]
            white_rows = [all(pic.is_white(c, y) for c in columns) for y in range(pic.height)]
            for top in range(self.y, self.y + self.height - CLIENT_H + 1):
                band = white_rows[top:top + CLIENT_H]
                if (all(band) and not white_rows[top - 1]
                        and (top + CLIENT_H >= pic.height or not white_rows[top + CLIENT_H])):
                    return self.x, top
            time.sleep(0.3)
        raise Failure("found no white 600 × 405 area between the tool bar and the status bar")

    # --- looking -------------------------------------------------------------
    def shot(self, name=None):
        pic = screen.screenshot()
        if name:
            pic.save(os.path.join(self.artifacts, name + ".png"))
        return pic

    def screen_point(self, px, py):
        return self.client[0] + px, self.client[1] + py

    def dark_near(self, pic, px, py, reach=2):
        sx, sy = self.screen_point(round(px), round(py))
        return any(pic.is_dark(sx + dx, sy + dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))

    def circle_drawn(self, pic, px, py, radius):
        """An outline of this radius about (px, py): dark pixels near at least
        7 of 8 points around it and a white centre."""
        hits = sum(self.dark_near(pic, px + radius * math.cos(a * math.pi / 4),
                                  py - radius * math.sin(a * math.pi / 4), reach=1) for a in range(8))
        sx, sy = self.screen_point(px, py)
        return hits >= 7 and pic.is_white(sx, sy)

    def dark_pixels_in_box(self, pic, px, py, half):
        sx, sy = self.screen_point(px, py)
        return sum(pic.is_dark(x, y) for x in range(sx - half, sx + half + 1) for y in range(sy - half, sy + half + 1))

    def step_count(self, pic=None):
        """The number after "Step:" in the first field of the status bar."""
        for attempt in range(5):
            pic = pic or screen.screenshot()
            status_top = self.client[1] + CLIENT_H
            text = screen.read_text(pic, self.client[0], status_top, 180,
                                    min(24, self.y + self.height - status_top))
            # The message follows the step field closely, and tesseract then
            # takes a 0 for an O at times.
            found = re.search(r"Step:\s*([\dO]*\d[\dO]*)", text)
            if found:
                return int(found.group(1).replace("O", "0")), pic.taken_at
            pic = None
            time.sleep(0.2)
        raise Failure("could not read 'Step: N' in the status bar (last read %r)" % text)

    def stable_step_count(self):
        """The step count read twice in a row with the same result, for
        states in which it does not change."""
        previous = None
        for attempt in range(6):
            count, _ = self.step_count()
            if count == previous:
                return count
            previous = count
            time.sleep(0.3)
        raise Failure("the step count did not settle: last %d" % previous)

    def bar_words(self):
        """Words of the menu bar and the tool bar, with their screen centres."""
        pic = screen.screenshot()
        return screen.find_words(pic, self.x, self.y, self.width, self.client[1] - self.y)

    # --- acting --------------------------------------------------------------
    def choose(self, menu, index):
        """Opens a menu by clicking its title and picks item index (0-based)
        with the arrow keys and Return."""
        words = self.bar_words()
        check(menu in words, "menu title %r not found in the menu bar (read %s)" % (menu, sorted(words)))
        title_x, title_y = (int(v) for v in words[menu])
        # The menu opens just below its title, over the grey tool bar, in
        # white; wait until that strip changes rather than for a fixed time.
        area = [(x, y) for x in range(title_x, title_x + 100, 4) for y in range(title_y + 15, self.client[1] - 3, 2)]
        before = screen.screenshot()
        screen.click(title_x, title_y)
        deadline = time.monotonic() + 10
        while True:
            now = screen.screenshot()
            if sum(before.pixel(x, y) != now.pixel(x, y) for x, y in area) > len(area) // 2:
                break
            check(time.monotonic() < deadline, "the %r menu did not open" % menu)
            time.sleep(0.1)
        time.sleep(0.2)
        for _ in range(index + 1):
            screen.key("Down")
            time.sleep(0.1)
        screen.key("Return")
        time.sleep(0.5)

    def click_tool(self, label):
        words = self.bar_words()
        check(label in words, "tool %r not found in the tool bar (read %s)" % (label, sorted(words)))
        screen.click(*words[label])

    def tool_position(self, label):
        words = self.bar_words()
        check(label in words, "tool %r not found in the tool bar (read %s)" % (label, sorted(words)))
        return words[label]

    def close(self, timeout=15):
        """Asks the window to close as a window manager would; returns the
        exit status and the seconds the program took to end."""
        start = time.monotonic()
        x11close.request_close(self.window)
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s of the close request" % timeout)
        return status, time.monotonic() - start

    def stderr_text(self):
        self.err.flush()
        self.err.seek(0)
        return self.err.read()

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# --- cases --------------------------------------------------------------------

def case_window(program):
    """The window, its bars and the first picture of the demo scene."""
    check(screen.xdotool("getwindowname", program.window).strip() == TITLE, "wrong title")
    check(program.width == PICTURE_W, "window is %d pixels wide, expected 600" % program.width)
    # The picture first: the creatures soon push the capsule out of its place.
    pic = program.shot("window")
    words = program.bar_words()
    for word in ("Speed", "Display", "Step", "Capture"):
        check(word in words, "%r missing from the menu and tool bars (read %s)" % (word, sorted(words)))
    count, _ = program.step_count(pic)
    check(count > 0, "the status bar shows Step: %d after start" % count)

    # Bodies that nothing touches in the first seconds: balls 1, 5 and 6 at
    # their starting places, black outlines with nothing inside.
    for name, x, y, r in (("ball 1", 5.0, 3.0, 0.1), ("ball 5", 4.7, 2.5, 0.25), ("ball 6", 3.5, 1.0, 0.1)):
        px, py = to_pixel(x, y)
        check(program.circle_drawn(pic, px, py, round(100 * r)),
              "%s is not drawn as an outline of radius %d at pixel (%d, %d)" % (name, 100 * r, px, py))
    # The capsule: black outline through (3, 2.2) ± its half length along 10°.
    # The second creature reaches it after a second or two of simulated time, so
    # its place is only known in an early picture; a machine too busy to take
    # one in time skips this check rather than failing on the creatures' luck.
    if count <= 50:
        for t in (-0.3, 0.3):
            px, py = to_pixel(3.0 + t * math.cos(math.radians(10)), 2.2 + t * math.sin(math.radians(10)))
            check(program.dark_near(pic, px, py - 10, 3) or program.dark_near(pic, px, py + 10, 3),
                  "no capsule outline near pixel (%d, %d)" % (px, py))
    else:
        print("capsule place not checked: the first picture came at step %d" % count)
    # The creatures: slate grey member balls and light grey springs (thin
    # smoothed lines, so neutral greys a little lighter than their colour).
    slate = light = 0
    for y in range(program.client[1], program.client[1] + PICTURE_H):
        for x in range(program.client[0], program.client[0] + PICTURE_W):
            r, g, b = pic.pixel(x, y)
            slate += (r, g, b) == (112, 128, 144)
            light += r == g == b and 205 <= r <= 240
    print("creature pixels: %d slate grey, %d light grey" % (slate, light))
    check(slate > 500, "too few slate grey pixels (%d) for two creatures" % slate)
    check(light > 200, "too few light grey spring pixels (%d)" % light)
    # The strip below the picture stays white.
    for px in range(0, PICTURE_W, 50):
        for py in range(PICTURE_H, CLIENT_H):
            check(pic.is_white(*program.screen_point(px, py)), "strip below the picture not white at %d,%d" % (px, py))

    status, seconds = program.close()
    check(status == 0, "exit status %d" % status)
    check(program.stderr_text() == "", "the program wrote to stderr:\n" + program.stderr_text())


def measure_rate(program, seconds):
    first, t0 = program.step_count()
    time.sleep(seconds)
    last, t1 = program.step_count()
    return (last - first) / (t1 - t0)


def case_speed(program):
    """About 50 steps per second at x1 and about 5 at /10."""
    time.sleep(1.0)
    rate = measure_rate(program, 4.0)
    print("x1: %.1f steps/s" % rate)
    check(30 <= rate <= 70, "x1 runs at %.1f steps/s, expected about 50" % rate)
    program.choose("Speed", SPEED_ITEMS.index("/10 slow time"))
    time.sleep(1.0)
    rate = measure_rate(program, 4.0)
    print("/10: %.1f steps/s" % rate)
    check(2 <= rate <= 8, "/10 runs at %.1f steps/s, expected about 5" % rate)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def case_step_by_step(program):
    """Step by step: nothing moves by itself, each "Step" is one step, and a
    speed chosen afterwards resumes without a burst of catch-up steps."""
    program.choose("Speed", SPEED_ITEMS.index("Step by step"))
    first = program.stable_step_count()
    before = program.shot("step-by-step-before")
    time.sleep(1.5)
    check(program.stable_step_count() == first, "steps were taken in step-by-step mode")
    still = program.shot()
    picture_rows = range(program.client[1], program.client[1] + PICTURE_H)
    check(all(before.pixel(x, y) == still.pixel(x, y) for y in picture_rows
              for x in range(program.client[0], program.client[0] + PICTURE_W, 3)),
          "the picture changed without steps")
    step_tool = program.tool_position("Step")
    for clicks in range(1, 4):
        screen.click(*step_tool)
        time.sleep(0.4)
        count = program.stable_step_count()
        check(count == first + clicks, "after %d clicks on Step the count is %d, expected %d"
              % (clicks, count, first + clicks))
    program.shot("step-by-step-after")
    time.sleep(2.0)  # the schedule's clock keeps counting meanwhile
    program.choose("Speed", SPEED_ITEMS.index("x1 real time"))
    rate = measure_rate(program, 2.0)
    print("x1 after step by step: %.1f steps/s" % rate)
    check(rate <= 70, "%.1f steps/s after leaving step-by-step mode: a burst of catch-up steps" % rate)
    check(rate >= 30, "%.1f steps/s after leaving step-by-step mode, expected about 50" % rate)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def move_in_steps(program, start, goal, steps):
    """Moves the pointer from start to goal (picture pixels) in equal steps,
    20 per second, as a hand would while holding a button."""
    for i in range(1, steps + 1):
        time.sleep(0.05)
        screen.xdotool("mousemove", *program.screen_point(start[0] + (goal[0] - start[0]) * i // steps,
                                                          start[1] + (goal[1] - start[1]) * i // steps))


def case_drag(program):
    """A left drag moves the grabbed ball; a right drag moves nothing."""
    start_x, start_y = to_pixel(5.0, 3.0)  # ball 1, radius 10 pixels
    goal_x, goal_y = to_pixel(5.5, 3.4)
    pic = program.shot("drag-before")
    check(program.circle_drawn(pic, start_x, start_y, 10), "ball 1 is not at its starting place")

    screen.xdotool("mousemove", *program.screen_point(start_x, start_y))
    time.sleep(0.2)
    screen.xdotool("mousedown", 1)
    move_in_steps(program, (start_x, start_y), (goal_x, goal_y), 10)
    time.sleep(2.0)  # the mouse spring pulls the ball to the cursor within about a second
    held = program.shot("drag-held")
    screen.xdotool("mouseup", 1)
    screen.xdotool("mousemove", 5, 5)  # keep the cursor out of the picture
    time.sleep(0.5)
    released = program.shot("drag-released")
    for name, pic in (("while held", held), ("after release", released)):
        check(program.circle_drawn(pic, goal_x, goal_y, 10) or program.circle_drawn(pic, goal_x, goal_y, 9)
              or program.circle_drawn(pic, goal_x, goal_y, 11),
              "ball 1 is not at the cursor (%d, %d) %s" % (goal_x, goal_y, name))
        check(program.dark_pixels_in_box(pic, start_x, start_y, 12) == 0,
              "something is still drawn where ball 1 was %s" % name)

    # Right drag on ball 6: nothing moves. In step-by-step mode, so that the
    # creatures cannot move anything either and the picture must stay the same.
    program.choose("Speed", SPEED_ITEMS.index("Step by step"))
    time.sleep(0.5)
    ball_x, ball_y = to_pixel(3.5, 1.0)
    screen.xdotool("mousemove", *program.screen_point(ball_x, ball_y))
    before = program.shot("right-drag-before")
    screen.xdotool("mousedown", 3)
    for i in range(1, 6):
        time.sleep(0.05)
        screen.xdotool("mousemove", *program.screen_point(ball_x + 10 * i, ball_y))
    time.sleep(1.0)
    screen.xdotool("mouseup", 3)
    screen.key("Escape")  # a right click may open nothing, but be sure no popup stays
    time.sleep(0.5)
    pic = program.shot("right-drag")
    changed = sum(before.pixel(*program.screen_point(x, y)) != pic.pixel(*program.screen_point(x, y))
                  for y in range(0, PICTURE_H, 2) for x in range(0, PICTURE_W, 2))
    check(changed == 0, "a right drag changed %d sampled pixels of the picture" % changed)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def ball_near(program, pic, px, py):
    """Ball 1 (radius 10 pixels) drawn about (px, py), give or take a pixel."""
    return any(program.circle_drawn(pic, px + dx, py + dy, r)
               for r in (9, 10, 11) for dx in (-2, 0, 2) for dy in (-2, 0, 2))


def case_drag_beyond_window(program):
    """A drag that leaves the window stops the ball at the arena's edge, and a
    release out there lets it go."""
    start_x, start_y = to_pixel(5.0, 3.0)  # ball 1
    far_x, far_y = 900, 650  # picture pixels, well beyond the 600 × 400 window
    screen.xdotool("mousemove", *program.screen_point(start_x, start_y))
    time.sleep(0.2)
    screen.xdotool("mousedown", 1)
    move_in_steps(program, (start_x, start_y), (far_x, far_y), 20)
    # The last motion over the picture was on its right edge, at t = 0.25 of the path.
    edge_y = start_y + (far_y - start_y) // 4
    time.sleep(2.0)
    held = program.shot("beyond-held")
    screen.xdotool("mouseup", 1)
    time.sleep(1.0)
    released = program.shot("beyond-released")
    for name, pic in (("while held far outside", held), ("after the release outside", released)):
        check(ball_near(program, pic, PICTURE_W - 10, edge_y),
              "ball 1 is not against the right wall at y = %d %s" % (edge_y, name))

    # Let go for real: a press on empty space and a drag move nothing held.
    empty_x, empty_y = to_pixel(3.0, 3.7)
    screen.xdotool("mousemove", *program.screen_point(empty_x, empty_y))
    screen.xdotool("mousedown", 1)
    move_in_steps(program, (empty_x, empty_y), (empty_x - 100, empty_y), 5)
    time.sleep(1.5)
    screen.xdotool("mouseup", 1)
    after = program.shot("beyond-after-second-drag")
    check(ball_near(program, after, PICTURE_W - 10, edge_y),
          "ball 1 followed a later drag: it was still held after the release outside")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def case_double_click_grab(program):
    """A second press soon after a click (a double click to the toolkit) grabs
    the ball like any press."""
    start_x, start_y = to_pixel(5.0, 3.0)  # ball 1
    goal_x, goal_y = to_pixel(4.5, 3.5)
    screen.xdotool("mousemove", *program.screen_point(start_x, start_y))
    time.sleep(0.2)
    screen.xdotool("click", 1)
    screen.xdotool("sleep", "0.08", "mousedown", 1)
    move_in_steps(program, (start_x, start_y), (goal_x, goal_y), 10)
    time.sleep(2.0)
    held = program.shot("double-click-held")
    screen.xdotool("mouseup", 1)
    check(ball_near(program, held, goal_x, goal_y),
          "ball 1 did not follow a drag that began with a quick second press")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def case_soak(program, seconds):
    """At "Maximum speed" for a while with random drags inside and beyond the
    window, speed changes, captures and step-by-step toggles: no crash, no
    hang, memory flat, and a clean close."""
    rng = random.Random(20261216)
    words = program.bar_words()
    for needed in ("Speed", "Step", "Capture"):
        check(needed in words, "%r not found in the bars (read %s)" % (needed, sorted(words)))

    def pick_speed(index):
        # The menu from its remembered title: reading the bar each time is slow.
        screen.click(*(int(v) for v in words["Speed"]))
        time.sleep(0.4)
        for _ in range(index + 1):
            screen.key("Down")
        screen.key("Return")
        time.sleep(0.2)

    pick_speed(SPEED_ITEMS.index("Maximum speed"))
    start = time.monotonic()
    samples = []  # (seconds since start, resident KiB)
    actions = {"drag": 0, "far drag": 0, "speed": 0, "capture": 0, "steps": 0}
    while time.monotonic() - start < seconds:
        check(program.process.poll() is None, "the program ended by itself (status %s)"
              % program.process.poll())
        samples.append((time.monotonic() - start, resident_kib(program.process.pid)))
        roll = rng.random()
        if roll < 0.45:
            far = rng.random() < 0.4
            actions["far drag" if far else "drag"] += 1
            x, y = rng.randrange(PICTURE_W), rng.randrange(PICTURE_H)
            screen.xdotool("mousemove", *program.screen_point(x, y))
            screen.xdotool("mousedown", 1)
            for _ in range(rng.randrange(3, 10)):
                if far:
                    x, y = rng.randrange(-400, PICTURE_W + 400), rng.randrange(-300, PICTURE_H + 300)
                else:
                    x, y = rng.randrange(PICTURE_W), rng.randrange(PICTURE_H)
                sx, sy = program.screen_point(x, y)
                screen.xdotool("mousemove", max(sx, 0), max(sy, 0))  # the screen ends at 0
                time.sleep(0.03)
            screen.xdotool("mouseup", 1)
        elif roll < 0.65:
            actions["speed"] += 1
            pick_speed(rng.choice([0, 1, 2, 3, 4, 5, 6, 7, 7, 7]))
        elif roll < 0.8:
            actions["capture"] += 1
            screen.click(*(int(v) for v in words["Capture"]))
        else:
            actions["steps"] += 1
            pick_speed(SPEED_ITEMS.index("Step by step"))
            for _ in range(rng.randrange(1, 5)):
                screen.click(*(int(v) for v in words["Step"]))
                time.sleep(0.05)
            pick_speed(SPEED_ITEMS.index("Maximum speed"))
        time.sleep(0.1)
    program.shot("soak-end")
    check(program.process.poll() is None, "the program ended by itself")
    # Memory: after the first fifth of the run (buffers, fonts and caches
    # settle), the resident size must not keep growing.
    settled = [kib for t, kib in samples if t >= seconds / 5]
    first, last, most = settled[0], settled[-1], max(settled)
    print("soak: %d s, actions %s" % (seconds, actions))
    series = [samples[min(len(samples) - 1, i * len(samples) // 10)] for i in range(10)] + [samples[-1]]
    print("soak: resident KiB over time: " + ", ".join("%d s %d" % (t, kib) for t, kib in series))
    print("soak: resident KiB at start %d, after settling %d, at the end %d, largest %d"
          % (samples[0][1], first, last, most))
    # AddressSanitizer keeps freed memory in quarantine (up to 256 MB), so
    # under it the resident size grows by design and says nothing.
    with open("/proc/%d/maps" % program.process.pid) as maps:
        sanitized = "libasan" in maps.read()
    if not sanitized:
        check(last <= first + max(8192, first // 10),
              "resident memory grew from %d KiB to %d KiB" % (first, last))
    check(os.path.exists(os.path.join(program.workdir, "capture.wmf")) or actions["capture"] == 0,
          "no capture.wmf after %d captures" % actions["capture"])
    status, took = program.close(timeout=30)
    print("soak: closed in %.2f s" % took)
    check(status == 0, "exit status %d" % status)
    err = program.stderr_text()
    check(err == "", "the program wrote to stderr:\n" + err)


def close_case(menu, item):
    def case(program):
        if menu:
            items = SPEED_ITEMS if menu == "Speed" else DISPLAY_ITEMS
            program.choose(menu, items.index(item))
        time.sleep(1.5)
        status, seconds = program.close()
        print("closed in %.2f s" % seconds)
        check(status == 0, "exit status %d after closing at %s" % (status, item))
        check(seconds < 10, "closing took %.1f s" % seconds)
        err = program.stderr_text()
        check(err == "", "the program wrote to stderr:\n" + err)
    case.__doc__ = "Closing the window at %s ends the program with status 0." % (item or "start")
    return case


# --- the workbench: keys, captures, seeds and scenes ---------------------------

def focus(program):
    """Gives the window the keyboard, with the cursor resting on an empty
    corner of the picture so that no key lands elsewhere."""
    screen.xdotool("mousemove", *program.screen_point(PICTURE_W - 3, 3))
    screen.xdotool("windowfocus", "--sync", program.window)
    time.sleep(0.3)


def press(name, pause=0.4):
    screen.key(name)
    time.sleep(pause)


def case_keys(program):
    """The keys: space toggles step by step, Right and "." step, + and - walk
    the speeds, Alt+I opens the Simulation menu showing them, C captures and
    Ctrl+Q quits."""
    focus(program)
    press("space")
    first = program.stable_step_count()
    time.sleep(1.0)
    check(program.stable_step_count() == first, "space did not stop the steps")
    press("Right")
    check(program.stable_step_count() == first + 1, "Right did not take exactly one step")
    press("period")
    check(program.stable_step_count() == first + 2, "'.' did not take exactly one step")

    press("alt+i", 1.0)
    pic = program.shot("keys-simulation-menu")
    press("Escape")
    press("Escape")
    words = screen.find_words(pic, program.x, program.y, program.width, program.height)
    for word in ("Space", "Faster", "Slower"):
        check(word in words, "the Simulation menu does not show %r (read %s)" % (word, sorted(words)))

    press("space")  # back to x1, the last running speed
    rate = measure_rate(program, 2.0)
    print("after space: %.1f steps/s" % rate)
    check(30 <= rate <= 70, "space resumed at %.1f steps/s, expected about 50 (x1)" % rate)
    press("minus")
    rate = measure_rate(program, 3.0)
    print("after -: %.1f steps/s" % rate)
    check(2 <= rate <= 8, "'-' from x1 runs at %.1f steps/s, expected about 5 (/10)" % rate)
    press("plus")
    press("plus")
    rate = measure_rate(program, 2.0)
    print("after + +: %.1f steps/s" % rate)
    check(100 <= rate <= 200, "'+' twice from /10 runs at %.1f steps/s, expected about 150 (x3)" % rate)

    press("c", 1.0)
    check(os.path.exists(os.path.join(program.workdir, "capture.wmf")), "C wrote no capture.wmf")
    start = time.monotonic()
    press("ctrl+q", 0.0)
    try:
        status = program.process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise Failure("Ctrl+Q did not end the program within 15 s")
    print("Ctrl+Q ended the program in %.2f s" % (time.monotonic() - start))
    check(status == 0, "exit status %d after Ctrl+Q" % status)


def status_message(program, pic=None):
    """The text of the status bar's middle field, where commands report: the
    whole line without the step count before it and the seed after it (the
    fields are as wide as their texts, so they have no fixed place)."""
    text = status_line(program, pic)
    text = re.sub(r"^\s*Step\S*\s*\d*\s*", "", text)
    return re.sub(r"\s*\b(?:(?:REC|PLAY)\s+)?Seed\S*\s*\S*\s*$", "", text)


def clipboard(target):
    """The clipboard's content in one format, or None when it is not offered."""
    done = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], capture_output=True, timeout=10)
    return done.stdout if done.returncode == 0 else None


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def case_capture_unwritable(program):
    """A capture where the working folder cannot be written says so in the
    status bar and leaves the clipboard and the running program alone."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"clipboard before", check=True)
    check(wait_for(lambda: clipboard("UTF8_STRING") == b"clipboard before", 10), "xclip did not take the clipboard")
    program.click_tool("Capture")
    time.sleep(1.0)
    pic = program.shot("capture-unwritable")
    text = status_message(program, pic)
    print("status bar: %r" % text)
    check("failed" in text and ("denied" in text or "Read-only" in text),
          "the status bar does not say the capture failed (read %r)" % text)
    check(clipboard("UTF8_STRING") == b"clipboard before", "the failed capture changed the clipboard")
    first, _ = program.step_count()
    time.sleep(1.0)
    check(program.step_count()[0] > first, "the program stopped stepping after the failed capture")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


# /sys takes no new files, not even from root.
case_capture_unwritable.start = {"cwd": "/sys"}


def case_clipboard_after_exit(program):
    """The captured picture stays on the clipboard after the program ends, in
    every format, until something else is copied."""
    focus(program)
    press("c", 1.0)
    text = status_message(program, program.shot("capture-written"))
    print("status bar: %r" % text)
    check("Copied" in text and "capture.wmf" in text, "the status bar does not report the capture (read %r)" % text)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    check(program.stderr_text() == "", "the program wrote to stderr:\n" + program.stderr_text())

    wmf = open(os.path.join(program.workdir, "capture.wmf"), "rb").read()
    check(wait_for(lambda: clipboard("image/emf") == wmf, 10),
          "after the exit the clipboard does not hold the captured metafile")
    png = clipboard("image/png")
    check(png is not None and png.startswith(b"\x89PNG"), "after the exit the clipboard has no PNG picture")
    svg = clipboard("image/svg+xml")
    check(svg is not None and b"<svg" in svg, "after the exit the clipboard has no SVG picture")

    keeper = ["pgrep", "-f", "^%s --keep-clipboard" % re.escape(program.path)]
    check(subprocess.run(keeper, capture_output=True).returncode == 0, "no process keeps the clipboard")
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"something else", check=True)
    check(wait_for(lambda: subprocess.run(keeper, capture_output=True).returncode != 0, 10),
          "the clipboard keeper did not end when something else was copied")


HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "tools", "headless", "scenes"))
BAD_SCENE = os.path.join(HERE, "bad-scene.json")
BAD_SCENE_MESSAGE = "expected a number from 0.0001 to 1000"
BAD_SCENE_WORDS = "expected a number"  # what OCR must find of it in the dialog


def seed_field(program, pic=None):
    """The seed field, at the right of the status bar: "Seed: N", after
    "REC" or "PLAY" while recording or replaying."""
    text = status_line(program, pic)
    found = re.search(r"((?:REC\s+|PLAY\s+)?Seed.*)$", text)
    return found.group(1) if found else text[-24:]


def screen_text(program, pic=None):
    """All the text tesseract reads on the screen, on one line."""
    pic = pic or screen.screenshot()
    return " ".join(screen.read_text(pic, 0, 0, pic.width, pic.height, mode=3).split())


def dismiss_dialog(program, expected, name):
    """Waits for a message dialog showing expected, saves a screenshot and
    presses its button."""
    found = wait_for(lambda: expected in screen_text(program), 15)
    pic = program.shot(name)
    check(found, "no dialog saying %r (read %r)" % (expected, screen_text(program)))
    press("Return", 1.0)
    return pic


def demo_ball_drawn(program, pic):
    """Ball 1 of the demo scene at its starting place."""
    return program.circle_drawn(pic, *to_pixel(5.0, 3.0), 10)


def open_with_dialog(program, path):
    """File > Open Scene… with Ctrl+O, the path typed into the location field."""
    focus(program)
    press("ctrl+o", 2.0)
    press("ctrl+l", 0.5)
    screen.xdotool("type", "--delay", 20, path)
    time.sleep(0.3)
    press("Return", 1.5)


def case_scene_from_command_line(program):
    """tokworld SCENE --seed N shows the scene and the seed."""
    pic = program.shot("scene-pile")
    # The pile: a triangle of balls of radius 0.15 in the bottom-right corner.
    for x, y in ((5.75, 0.151), (4.85, 0.15 + 6 * 0.15 * math.sqrt(3) + 0.001)):
        px, py = to_pixel(x, y)
        check(program.circle_drawn(pic, px, py, 15), "no pile ball at pixel (%d, %d)" % (px, py))
    check(not demo_ball_drawn(program, pic), "the demo scene is shown instead of the pile")
    text = seed_field(program, pic)
    check(re.search(r"Seed:\s*5\b", text), "the status bar does not show the seed 5 (read %r)" % text)
    message = status_message(program, pic)
    check("pile" in message, "the status bar does not name the scene (read %r)" % message)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


case_scene_from_command_line.start = {"args": [os.path.join(SCENES, "pile.json"), "--seed", "5"]}


def case_bad_scene(program):
    """A bad scene file is refused with the headless tool's message in a
    dialog: named on the command line the demo scene runs instead, and
    opened from the dialog the running world is kept. A good file opened
    from the dialog replaces the world and joins the recent scenes."""
    pic = dismiss_dialog(program, BAD_SCENE_WORDS, "bad-scene-start")
    check(BAD_SCENE + ": /bodies/0/radius: got -0.1; " + BAD_SCENE_MESSAGE in program.stderr_text(),
          "stderr lacks the headless tool's message:\n" + program.stderr_text())
    # Ball 6 of the demo scene, below the dialog, which the creatures reach last.
    check(program.circle_drawn(pic, *to_pixel(3.5, 1.0), 10), "the demo scene does not run after the bad start")
    time.sleep(1.0)
    before, _ = program.step_count()
    check(before > 20, "the demo world does not run (step %d)" % before)

    open_with_dialog(program, BAD_SCENE)
    dismiss_dialog(program, BAD_SCENE_WORDS, "bad-scene-open")
    after, _ = program.step_count()
    check(after > before, "the world was not kept: step %d after %d" % (after, before))

    open_with_dialog(program, os.path.join(SCENES, "capsules.json"))
    pic = program.shot("capsules-opened")
    count, _ = program.step_count(pic)
    check(count < after, "the step count did not start again (%d)" % count)
    # The first capsule lies level at (0.8, 0.7), radius 0.08: its two long sides.
    for y in (0.78, 0.62):
        check(program.dark_near(pic, *to_pixel(0.8, y)), "no capsule side at world (0.8, %.2f)" % y)
    message = status_message(program, pic)
    check("capsules" in message, "the status bar does not name the scene (read %r)" % message)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    config = open(os.path.join(program.workdir, "tokworld", "tokworld.conf")).read()
    check("capsules.json" in config and "bad-scene" not in config,
          "the recent scenes are not capsules.json alone:\n" + config)


case_bad_scene.start = {"args": [BAD_SCENE]}


def case_restart(program):
    """R restarts the scene with the same seed: the same steps give the same pictures."""
    focus(program)
    press("space")
    pictures = []
    for attempt in range(2):
        press("r", 1.0)
        check(program.stable_step_count() == 0, "R did not start the world again at step 0")
        start = program.shot("restart-%d-start" % attempt)
        for _ in range(25):
            press("Right", 0.05)
        time.sleep(0.5)
        check(program.stable_step_count() == 25, "25 presses of Right did not take 25 steps")
        pictures.append((start, program.shot("restart-%d-after-25" % attempt)))

    def picture_of(pic):
        return [pic.pixel(*program.screen_point(x, y)) for y in range(PICTURE_H) for x in range(PICTURE_W)]
    (a0, b0), (a1, b1) = pictures
    check(picture_of(a0) != picture_of(b0), "25 steps changed nothing in the picture")
    check(picture_of(a0) == picture_of(a1), "the restarted world does not start as before")
    check(picture_of(b0) == picture_of(b1), "the restarted world does not run as before")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


case_restart.start = {"args": ["--seed", "11"]}


# --- the View menu: debug views and the movable view ---------------------------

VIEW_ITEMS = ["Contacts and Normals", "Contact Forces", "Body Extents", "Spring Stretch", "Mouse Spring",
              "Touch Sensors", "Fit to Window", "Actual Size"]

# Colours of the debug views, loosely: lines are smoothed, so their pixels
# are lighter than the colour drawn.
VIEW_COLOURS = {
    "red": lambda r, g, b: r > 180 and g < 110 and b < 110,
    "blue": lambda r, g, b: b > 180 and r < 110 and g < 110,
    "orange": lambda r, g, b: r > 200 and 120 <= g <= 210 and b < 100,
    "fuchsia": lambda r, g, b: r > 180 and b > 180 and g < 110,
    "saturated": lambda r, g, b: max(r, g, b) - min(r, g, b) > 100,
    # A silent sensor's arc, lightened by smoothing.
    "grey": lambda r, g, b: r == g == b and 150 <= r <= 235,
}


def count_colour(program, pic, colour, box=(0, 0, PICTURE_W, PICTURE_H)):
    """Pixels of the picture (box: left, top, right, bottom in picture
    pixels) that have the named colour."""
    test = VIEW_COLOURS[colour]
    left, top, right, bottom = box
    return sum(test(*pic.pixel(*program.screen_point(x, y))) for y in range(top, bottom) for x in range(left, right))


def picture_difference(program, a, b, width=PICTURE_W, height=PICTURE_H):
    """Pixels that differ between two screenshots within the picture."""
    return sum(a.pixel(*program.screen_point(x, y)) != b.pixel(*program.screen_point(x, y))
               for y in range(height) for x in range(width))


def case_view_debug(program):
    """Each debug view of the View menu adds its marks in its colour where
    they belong, a capture shows them, and with all off the picture is as
    before."""
    time.sleep(2.0)  # the creatures' members touch: contacts with forces
    focus(program)
    press("space", 1.0)  # step by step: nothing moves, so pictures compare exactly
    plain = program.shot("view-plain")
    for colour in ("red", "blue", "orange", "fuchsia"):
        check(count_colour(program, plain, colour) == 0, "the plain picture already has %s pixels" % colour)
    base_saturated = count_colour(program, plain, "saturated")

    for index, name, colour, least in ((0, "contacts", "red", 20), (1, "forces", "blue", 10),
                                      (2, "boxes", "orange", 400), (3, "springs", "saturated", 300)):
        program.choose("View", index)
        pic = program.shot("view-" + name)
        found = count_colour(program, pic, colour) - (base_saturated if colour == "saturated" else 0)
        print("%s: %d more %s pixels" % (name, found, colour))
        check(found >= least, "%s on: only %d more %s pixels (expected %d or more)" % (name, found, colour, least))
        if name == "boxes":
            # Ball 1's box: a square of side 20 pixels about (500, 100), alone in the top right.
            px, py = to_pixel(5.0, 3.0)
            check(count_colour(program, pic, "orange", (px - 12, py - 12, px + 13, py + 13)) >= 40,
                  "no box drawn about ball 1")
            focus(program)
            press("c", 1.5)
            svg = clipboard("image/svg+xml") or b""
            check(b"#FFA500" in svg.upper() or b"255,165,0" in svg.replace(b" ", b""),
                  "the capture taken with the boxes on does not show them")
        program.choose("View", index)
        off = program.shot()
        changed = picture_difference(program, plain, off)
        check(changed == 0, "%s off again: %d pixels differ from the plain picture" % (name, changed))

    # The mouse spring: only while something is held, and only with its view on.
    ball_x, ball_y = to_pixel(3.5, 1.0)  # ball 6
    for on in (False, True):
        if on:
            program.choose("View", VIEW_ITEMS.index("Mouse Spring"))
        screen.xdotool("mousemove", *program.screen_point(ball_x, ball_y))
        screen.xdotool("mousedown", 1)
        move_in_steps(program, (ball_x, ball_y), (ball_x + 80, ball_y - 40), 5)
        time.sleep(0.5)
        pic = program.shot("view-mouse-%s" % ("on" if on else "off"))
        screen.xdotool("mouseup", 1)
        found = count_colour(program, pic, "fuchsia")
        print("mouse spring %s: %d fuchsia pixels" % ("on" if on else "off", found))
        check((found >= 40) == on, "mouse view %s: %d fuchsia pixels" % ("on" if on else "off", found))

# A fixed seed: with the clock's, the demo may have no contact at the moment
# the pictures are taken (seed 7 has at least five in every step from 60 to 600).
case_view_debug.start = {"args": ["--seed", "7"]}


def case_touch_sensors(program):
    """View > Touch Sensors (key 6) draws each sensor's arc just outside its
    ball, grey while silent and red as it reads a touch: the sensing
    creature's balls press on their neighbours in the ring as its mouth
    beats. The menu item turns them off again and the picture is as without
    them; the key turns them on again as before."""
    time.sleep(1.0)
    focus(program)
    press("space", 1.0)  # step by step: nothing moves, so pictures compare exactly
    press("6", 1.0)
    # The ring touches in most steps but not all (its mouth beats): step on
    # until a sensor reads a touch.
    for _ in range(100):
        if count_colour(program, program.shot(), "red") >= 10:
            break
        press("Right", 0.2)
    time.sleep(0.5)
    pic = program.shot("sensors-on")
    program.choose("View", VIEW_ITEMS.index("Touch Sensors"))
    plain = program.shot("sensors-plain")
    check(count_colour(program, plain, "red") == 0, "the picture without the sensors has red pixels")
    red = count_colour(program, pic, "red")
    grey = count_colour(program, pic, "grey") - count_colour(program, plain, "grey")
    # The arcs ring the creature: every red pixel lies among the grey ones.
    arcs = [(x, y) for y in range(PICTURE_H) for x in range(PICTURE_W)
            if VIEW_COLOURS["grey"](*pic.pixel(*program.screen_point(x, y)))
            and not VIEW_COLOURS["grey"](*plain.pixel(*program.screen_point(x, y)))]
    print("touch sensors: %d red pixels, %d more grey" % (red, grey))
    check(grey >= 200 and arcs, "the silent sensors' grey arcs are missing: %d more grey pixels" % grey)
    check(red >= 10, "no sensor reads a touch: %d red pixels" % red)
    left, right = min(x for x, _ in arcs) - 3, max(x for x, _ in arcs) + 4
    top, bottom = min(y for _, y in arcs) - 3, max(y for _, y in arcs) + 4
    inside = count_colour(program, pic, "red", (left, top, right, bottom))
    check(inside == red, "%d of %d red pixels lie away from the creature's sensors" % (red - inside, red))
    press("6", 1.0)
    changed = picture_difference(program, pic, program.shot())
    check(changed == 0, "touch sensors on again: %d pixels differ from the first picture with them" % changed)
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


case_touch_sensors.start = {"args": [os.path.join(SCENES, "sensing-creature.json")]}


# --- the live figures ------------------------------------------------------------

# The read-out's parts in order. Only the steps per second are read as a
# number: tesseract takes the smaller digits for letters at times (0 for O,
# 5 for S), the rate's included.
READOUT = re.compile(r"(\w+?) ?steps/s\W+\S+ [µu]s\W+\w+ contacts\W+group \w+\W+\w+ ?fall-backs")


def status_line(program, pic=None):
    """The whole status bar as one line of text. Read whole, the fields'
    first characters read more reliably than from crops at their edges."""
    pic = pic or screen.screenshot()
    status_top = program.client[1] + CLIENT_H
    return screen.read_text(pic, program.client[0], status_top, PICTURE_W,
                            min(24, program.y + program.height - status_top))


def read_readout(program, seconds=10):
    """The read-out's figures (steps/s, µs/step, contacts, group, fall-backs) as
    strings, read until they parse."""
    deadline = time.monotonic() + seconds
    text = ""
    while time.monotonic() < deadline:
        text = status_line(program)
        found = READOUT.search(text)
        if found:
            rate = found.group(1).replace("O", "0").replace("S", "5")
            if rate.isdigit():
                return (rate,), text
        time.sleep(0.3)
    raise Failure("no read-out in the status bar (read %r)" % text)


def case_readout(program):
    """P shows the performance read-out in the status bar, updated a few times
    a second with steps per second near the speed's rate; a message takes its
    place for a few seconds; P again puts the last message back."""
    focus(program)
    check("steps/s" not in status_message(program), "a read-out before it was asked for")
    press("p", 1.5)
    first, text = read_readout(program)
    program.shot("readout-x1")
    print("read-out at x1: %r" % text)
    rates = [int(first[0])]
    readings = {text}
    for _ in range(4):
        time.sleep(0.7)
        values, text = read_readout(program)
        rates.append(int(values[0]))
        readings.add(text)
    print("steps/s read: %s" % rates)
    check(len(readings) > 1, "the read-out did not change in 3 s: %r" % readings)
    # A rate over the last second: a busy machine makes single readings stray.
    check(30 <= sorted(rates)[2] <= 70, "x1 read as %s steps/s, expected about 50" % rates)
    # A command's message takes the read-out's place for a few seconds.
    press("c", 1.0)
    text = status_line(program, program.shot("readout-message"))
    check("capture" in text and "steps/s" not in text, "no capture message in place of the read-out: %r" % text)
    check(wait_for(lambda: "steps/s" in status_line(program), 10), "the read-out did not come back after the message")
    # "Maximum speed", five speeds up: the longest figures still fit beside the seed.
    for _ in range(5):
        press("plus", 0.2)
    time.sleep(1.5)
    # Thousands of steps per second may cut the middle of the line short.
    text = status_line(program)
    pic = program.shot("readout-maximum-speed")
    print("read-out at maximum speed: %r" % text)
    found = re.search(r"(\d+) steps/s", text)
    check(found and int(found.group(1)) > 200, "maximum speed read as %r" % text)
    check("fall-backs" in text, "the read-out's end is missing at maximum speed: %r" % text)
    check(re.search(r"Seed: \d{6,}", seed_field(program, pic)), "the seed is cut short: %r" % seed_field(program, pic))
    # Step by step: no steps, so no rate and no cost.
    press("space", 1.5)
    values, text = read_readout(program)
    program.shot("readout-step-by-step")
    print("read-out step by step: %r" % text)
    check(values[0] == "0", "step by step read as %s steps/s" % values[0])
    press("p", 1.0)
    message = status_line(program)
    check("steps/s" not in message, "the read-out stayed after P (read %r)" % message)
    check("capture" in message, "the last message did not come back with the read-out off: %r" % message)
    program.shot("readout-off")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    check(program.stderr_text() == "", "the program wrote to stderr:\n" + program.stderr_text())


def wheel(program, px, py, notches):
    """Turns the wheel over picture pixel (px, py): positive notches zoom in."""
    screen.xdotool("mousemove", *program.screen_point(px, py))
    time.sleep(0.2)
    for _ in range(abs(notches)):
        screen.xdotool("click", 4 if notches > 0 else 5)
        time.sleep(0.1)
    time.sleep(0.5)


def case_view_zoom_pan(program):
    """The wheel zooms about the pointer, the middle button pans, and a ball
    grabbed in the moved view follows the pointer."""
    start_x, start_y = to_pixel(5.0, 3.0)  # ball 1, radius 10 pixels
    wheel(program, start_x, start_y, 3)
    radius = 10 * 1.25 ** 3  # 19.5 pixels
    pic = program.shot("zoomed")
    check(ball_near_radius(program, pic, start_x, start_y, radius),
          "after zooming about ball 1 it is not drawn at the pointer with radius %.1f" % radius)

    # Pan: a middle drag moves the picture with the pointer.
    screen.xdotool("mousemove", *program.screen_point(300, 300))
    screen.xdotool("mousedown", 2)
    move_in_steps(program, (300, 300), (200, 350), 5)
    screen.xdotool("mouseup", 2)
    time.sleep(0.5)
    panned_x, panned_y = start_x - 100, start_y + 50
    pic = program.shot("panned")
    check(ball_near_radius(program, pic, panned_x, panned_y, radius), "after panning ball 1 did not move with the picture")

    # Drag in the moved view: the ball follows the pointer.
    goal_x, goal_y = panned_x - 60, panned_y - 50
    screen.xdotool("mousemove", *program.screen_point(panned_x, panned_y))
    time.sleep(0.2)
    screen.xdotool("mousedown", 1)
    move_in_steps(program, (panned_x, panned_y), (goal_x, goal_y), 10)
    time.sleep(2.0)
    held = program.shot("zoomed-drag-held")
    screen.xdotool("mouseup", 1)
    check(ball_near_radius(program, held, goal_x, goal_y, radius), "ball 1 does not follow the pointer in the zoomed view")

    # Zooming out about the held ball while it is held keeps it under the pointer.
    screen.xdotool("mousedown", 1)
    time.sleep(0.3)
    wheel(program, goal_x, goal_y, -3)
    time.sleep(1.0)
    pic = program.shot("zoomed-back-held")
    screen.xdotool("mouseup", 1)
    check(ball_near_radius(program, pic, goal_x, goal_y, 10), "zooming out while holding ball 1 let it leave the pointer")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


# A fixed seed: with the clock's, a creature could wander into ball 1 and press
# it away from the pointer by more than the check's two pixels.
case_view_zoom_pan.start = {"args": ["--seed", "3"]}


def ball_near_radius(program, pic, px, py, radius):
    """A circle of about this radius drawn about (px, py), give or take two pixels."""
    r = round(radius)
    return any(program.circle_drawn(pic, px + dx, py + dy, rr)
               for rr in (r - 1, r, r + 1) for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2))


def case_view_fit(program):
    """Fit to Window scales the arena with the window, keeping its shape;
    Actual Size gives back the start picture."""
    focus(program)
    press("space", 1.0)  # step by step: the picture stays still
    start = program.shot("fit-start")
    program.choose("View", VIEW_ITEMS.index("Fit to Window"))
    screen.xdotool("windowsize", "--sync", program.window, 900, 740)
    time.sleep(1.5)
    pic = program.shot("fit-900x740")
    x, y, width, height = screen.window_geometry(program.window)
    check(width == 900, "the window did not take the new size (now %dx%d)" % (width, height))
    # The arena's width is the limit: 150 pixels per unit, centred vertically,
    # so ball 5 (4.7, 2.5, radius 0.25) is a circle of radius 37 at x = 705.
    px = round(4.7 * 150)
    rows = [py for py in range(40, height - 150) if program.circle_drawn(pic, px, py, 37)]
    check(rows, "no circle of radius 37 for ball 5 at x = %d after fitting a 900 pixel wide window" % px)
    ball_y = rows[len(rows) // 2]
    arena_top = ball_y - round((4.0 - 2.5) * 150)
    print("fitted: ball 5 at y = %d, arena from y = %d to %d" % (ball_y, arena_top, arena_top + 600))
    # Ball 1 where the same mapping puts it.
    check(ball_near_radius(program, pic, 750, arena_top + 150, 15), "ball 1 is not where the fitted mapping puts it")

    program.choose("View", VIEW_ITEMS.index("Actual Size"))
    time.sleep(1.0)
    pic = program.shot("fit-actual-size")
    changed = picture_difference(program, start, pic)
    check(changed == 0, "Actual Size: %d pixels of the picture differ from the start picture" % changed)
    for px in range(0, 900, 50):
        for py in range(PICTURE_H, PICTURE_H + 100, 10):
            check(pic.is_white(*program.screen_point(px, py)), "Actual Size left marks below the picture at %d,%d" % (px, py))
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
def headless_program(program):
    """The headless tool of the same build as the program."""
    return os.path.normpath(os.path.join(os.path.dirname(program.path), "..", "tools", "headless",
                                         "tokworld-headless"))


def drag(program, start, goal, moves, button=1):
    screen.xdotool("mousemove", *program.screen_point(*start))
    time.sleep(0.2)
    screen.xdotool("mousedown", button)
    move_in_steps(program, start, goal, moves)


def case_record_replay(program):
    """A session recorded in the window, with drags at x1 and in step by
    step, replays to the same trace byte for byte: in the headless tool from
    the record file alone, and in the window, which ignores the person's mouse
    meanwhile."""
    focus(program)
    press("ctrl+r", 1.0)
    pic = program.shot("record-started")
    check("REC" in seed_field(program, pic), "the status bar does not show the recording (read %r)"
          % seed_field(program, pic))
    # At x1: ball 1 dragged down-left, the right button pressed and released
    # on the way (it moves the pull), then let go.
    ball, goal = to_pixel(5.0, 3.0), to_pixel(4.4, 2.6)
    drag(program, ball, goal, 8)
    screen.xdotool("mousedown", 3)
    move_in_steps(program, goal, to_pixel(4.2, 2.2), 4)
    screen.xdotool("mouseup", 3)
    time.sleep(0.5)
    screen.xdotool("mouseup", 1)
    time.sleep(0.5)
    # Step by step: ball 1, resting where it was let go, dragged up in single steps.
    press("space")
    first = program.stable_step_count()
    here = to_pixel(4.2, 2.2)
    screen.xdotool("mousemove", *program.screen_point(*here))
    time.sleep(0.2)
    screen.xdotool("mousedown", 1)
    for i in range(6):
        screen.xdotool("mousemove", *program.screen_point(here[0], here[1] - 8 * (i + 1)))
        time.sleep(0.1)
        press("Right", 0.1)
    screen.xdotool("mouseup", 1)
    screen.xdotool("mousemove", *program.screen_point(PICTURE_W - 3, 3))
    time.sleep(0.3)
    check(program.stable_step_count() == first + 6, "six presses of Right did not take six steps")
    program.shot("record-step-by-step")
    press("space", 1.0)
    press("ctrl+shift+r", 1.5)
    pic = program.shot("record-stopped")
    message = status_message(program, pic)
    record = os.path.join(program.workdir, "record.json")
    check(os.path.exists(record), "no record.json after Stop Recording (status %r)" % message)
    check("REC" not in seed_field(program, pic), "the status bar still shows the recording")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)

    scene = json.load(open(record))
    actions = [event["action"] for event in scene["mouse"]]
    print("recorded %d steps, seed %d, events: %s" % (scene["steps"], scene["seed"],
          ", ".join("%s %d" % (a, actions.count(a)) for a in sorted(set(actions)))))
    check(scene["seed"] == 5 and scene["demo"] is True, "the record lacks the seed or the scene")
    for action in ("down", "move", "up", "rightDown", "rightUp"):
        check(action in actions, "the record has no %r event" % action)
    window_trace = open(os.path.join(program.workdir, "window.jsonl"), "rb").read()
    headless_trace = os.path.join(program.workdir, "headless.jsonl")
    subprocess.run([headless_program(program), "--scene", record, "--trace", headless_trace, "--quiet"],
                   check=True)
    check(open(headless_trace, "rb").read() == window_trace,
          "the headless run of the record does not give the window's trace")
    lines = window_trace.count(b"\n")
    check(lines == scene["steps"], "the window's trace has %d lines for %d steps" % (lines, scene["steps"]))

    # The replay in the window; a drag across the picture meanwhile changes nothing.
    replay = Program(program.path, program.artifacts, args=[record, "--trace", "replay.jsonl"])
    try:
        pic = replay.shot("replay-started")
        check("PLAY" in seed_field(replay, pic), "the status bar does not show the replay (read %r)"
              % seed_field(replay, pic))
        drag(replay, to_pixel(3.5, 1.0), to_pixel(1.0, 3.0), 10)
        screen.xdotool("mouseup", 1)
        focus(replay)
        for _ in range(5):
            press("plus", 0.1)
        check(wait_for(lambda: replay.step_count()[0] > scene["steps"] + 50, 30), "the replay did not go on")
        pic = replay.shot("replay-ended")
        check("PLAY" not in seed_field(replay, pic), "the replay did not end")
        status, _ = replay.close()
        check(status == 0, "exit status %d" % status)
        replayed = open(os.path.join(replay.workdir, "replay.jsonl"), "rb").read()
        check(replayed.startswith(window_trace), "the window's replay does not give the recorded trace")
    finally:
        replay.end()


case_record_replay.start = {"args": ["--seed", "5", "--record", "record.json", "--trace", "window.jsonl"]}
FIGURES_TITLE = "Tok World Figures"
CONTACTS_COLOUR = (31, 119, 180)
COST_COLOUR = (214, 39, 40)


def colour_pixels(pic, x, y, w, h, colour):
    return sum(pic.pixel(i, j) == colour for j in range(y, min(y + h, pic.height))
               for i in range(x, min(x + w, pic.width)))


def case_figures(program):
    """F opens the Figures window, which plots the contacts, the cost per step
    and the creatures' outputs over the last minute; closing it leaves the main
    window running."""
    focus(program)
    press("f", 0.0)
    window = screen.find_window(FIGURES_TITLE, timeout=15)
    check(window is not None, "no window titled %r after F" % FIGURES_TITLE)
    x, y, w, h = screen.window_geometry(window)
    print("figures window at %d,%d, %d x %d" % (x, y, w, h))
    time.sleep(1.0)
    early = screen.screenshot()
    time.sleep(4.0)
    pic = program.shot("figures")
    blue = colour_pixels(pic, x, y, w, h, CONTACTS_COLOUR)
    red = colour_pixels(pic, x, y, w, h, COST_COLOUR)
    print("plotted pixels: %d contact (blue), %d cost (red)" % (blue, red))
    # Five seconds of a minute is a twelfth of the width: lines of a few dozen pixels.
    check(blue > 30, "too few pixels of the contacts line (%d)" % blue)
    check(red > 30, "too few pixels of the cost line (%d)" % red)
    check(blue > colour_pixels(early, x, y, w, h, CONTACTS_COLOUR), "the contacts line did not grow")
    words = screen.find_words(pic, x, y, w, h)
    for word in ("Contacts", "Cost", "Creature", "now"):
        check(word in words or any(k.startswith(word) for k in words),
              "%r missing from the figures window (read %s)" % (word, sorted(words)))

    before, _ = program.step_count()
    x11close.request_close(window)
    check(wait_for(lambda: screen.find_window(FIGURES_TITLE, timeout=0.5) is None, 10),
          "the figures window did not close")
    time.sleep(1.0)
    after, _ = program.step_count()
    check(after > before + 20, "the main window stopped stepping after the figures closed (%d, %d)"
          % (before, after))
    program.shot("figures-closed")
    # Open again from the menu: a fresh window.
    program.choose("Simulation", 5)
    check(screen.find_window(FIGURES_TITLE, timeout=15) is not None, "Simulation > Figures… opened nothing")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    check(program.stderr_text() == "", "the program wrote to stderr:\n" + program.stderr_text())


CASES = {
    "window": case_window,
    "speed": case_speed,
    "step-by-step": case_step_by_step,
    "drag": case_drag,
    "drag-beyond-window": case_drag_beyond_window,
    "double-click-grab": case_double_click_grab,
    "soak": None,  # takes --seconds; see main()
    "close-real-time": close_case(None, None),
    "close-step-by-step": close_case("Speed", "Step by step"),
    "close-slow": close_case("Speed", "/10 slow time"),
    "close-maximum-speed": close_case("Speed", "Maximum speed"),
    "close-90-fps": close_case("Display", "90 FPS"),
    # the workbench
    "keys": case_keys,
    "capture-unwritable": case_capture_unwritable,
    "clipboard-after-exit": case_clipboard_after_exit,
    "scene-from-command-line": case_scene_from_command_line,
    "bad-scene": case_bad_scene,
    "restart": case_restart,
    # the View menu
    "view-debug": case_view_debug,
    "view-zoom-pan": case_view_zoom_pan,
    "view-fit": case_view_fit,
    "touch-sensors": case_touch_sensors,
    "record-replay": case_record_replay,
    # the live figures
    "readout": case_readout,
    "figures": case_figures,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True, help="folder for the screenshots taken")
    parser.add_argument("--seconds", type=int, default=60, help="length of the soak case")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    CASES["soak"] = lambda program: case_soak(program, args.seconds)
    CASES["soak"].__doc__ = case_soak.__doc__
    os.makedirs(args.artifacts, exist_ok=True)
    args.artifacts = os.path.join(args.artifacts, args.case)
    os.makedirs(args.artifacts, exist_ok=True)

    program = Program(args.program, args.artifacts, **getattr(CASES[args.case], "start", {}))
    return run_case(CASES[args.case], program)


def run_case(case, program):
    """Runs one case on a started program and says how it went: 0 passed, 1
    failed (with a screenshot, the reason and what the program wrote to stderr)."""
    try:
        case(program)
    except Failure as failure:
        program.shot("failure")
        print("FAILED: %s" % failure)
        err = program.stderr_text()
        if err:
            print("program stderr:\n" + err)
        return 1
    finally:
        program.end()
    print("passed: %s" % case.__doc__.splitlines()[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
