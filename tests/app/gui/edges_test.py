#!/usr/bin/env python3
"""Cases of the desktop program at its edges, driven as gui_test.py drives it
(the same Program, screenshots and keys): long messages in the status bar,
where the Figures window opens, a bad scene opened while recording, a trace
that cannot be written, what the clipboard's keeper holds, and the work the
window does while nothing changes, and commands given during a long step.
One case per run:
edges_test.py --program PATH --artifacts DIR CASE."""

import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gui_test  # noqa: E402
import screen  # noqa: E402
from gui_test import BAD_SCENE, BAD_SCENE_WORDS, Failure, Program, check  # noqa: E402
from gui_test import dismiss_dialog, focus, open_with_dialog, press, seed_field, status_message  # noqa: E402

# A working folder and a record file with long paths, so that the messages
# about them are far longer than the status bar's message field.
DEEP = os.path.join("a-rather-long-folder-name", "and-another-long-folder-name", "with-a-third-one-below-it",
                    "and-a-fourth")


def case_status_long_messages(program):
    """A capture's and a saved recording's messages with long paths keep
    what happened, the number of steps and the file's name whole at the
    window's start size: the path gives way from its left."""
    focus(program)
    press("c", 1.0)
    text = status_message(program, program.shot("capture-long-path"))
    print("after C: %r" % text)
    check("Copied and saved to" in text and "capture.wmf" in text,
          "the capture message is cut (read %r)" % text)
    check(os.path.exists(os.path.join(program.workdir, "capture.wmf")), "no capture.wmf written")
    press("ctrl+r", 1.5)
    press("ctrl+shift+r", 1.5)
    record = os.path.join(program.workdir, "rec", "record.json")
    check(gui_test.wait_for(lambda: os.path.exists(record), 10), "no record written to %s" % record)
    steps = json.load(open(record))["steps"]
    text = status_message(program, program.shot("recording-long-path"))
    print("after Stop Recording (%d steps): %r" % (steps, text))
    found = re.search(r"Recording of (\d+) steps saved to", text)
    check(found and int(found.group(1)) == steps and "record.json" in text,
          "the recording's message is cut or its number wrong (read %r, %d steps)" % (text, steps))
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def _deep_start():
    # The working folder is made before the program starts in it.
    base = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tokworld-edges-%d" % os.getpid())
    folder = os.path.join(base, DEEP)
    os.makedirs(os.path.join(folder, "rec"), exist_ok=True)
    return {"cwd": folder, "args": ["--record", os.path.join(folder, "rec", "record.json")]}


def overlap(a, b):
    across = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    down = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(across, 0) * max(down, 0)


def case_figures_placement(program):
    """With the main window moved to the right of the screen, the Figures
    window opens beside it on the left, on the screen and over none of it."""
    pic = screen.screenshot()
    width = pic.width
    # Room on the left only: the main window's right edge at the screen's.
    screen.xdotool("windowmove", program.window, width - program.width, 0)
    check(gui_test.wait_for(lambda: screen.window_geometry(program.window)[0] == width - program.width, 10),
          "the main window did not move")
    main = screen.window_geometry(program.window)
    time.sleep(0.5)
    focus(program)
    press("f", 0.0)
    window = screen.find_window(gui_test.FIGURES_TITLE, timeout=15)
    check(window is not None, "no Figures window after F")
    time.sleep(1.0)
    figures = screen.window_geometry(window)
    program.shot("figures-placed")
    print("main window at %s, figures window at %s, screen %d x %d" % (main, figures, pic.width, pic.height))
    check(figures[0] >= 0 and figures[1] >= 0 and figures[0] + figures[2] <= pic.width
          and figures[1] + figures[3] <= pic.height, "the Figures window is partly off the screen")
    check(overlap(main, figures) == 0, "the Figures window covers the main window")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


def case_bad_scene_while_recording(program):
    """A bad scene opened while recording is refused and changes nothing:
    the recording goes on (REC stays, no record is written), and stopping it
    later saves every step."""
    focus(program)
    press("ctrl+r", 1.5)
    check("REC" in seed_field(program), "the recording did not start")
    open_with_dialog(program, BAD_SCENE)
    dismiss_dialog(program, BAD_SCENE_WORDS, "bad-scene-while-recording")
    record = os.path.join(program.workdir, "rec.json")
    pic = program.shot("after-bad-scene")
    check("REC" in seed_field(program, pic), "the recording ended (read %r)" % seed_field(program, pic))
    check(not os.path.exists(record), "the refused scene saved the recording")
    before, _ = program.step_count()
    time.sleep(1.0)
    check(program.step_count()[0] > before, "the world stopped")
    focus(program)
    press("ctrl+shift+r", 1.5)
    check(gui_test.wait_for(lambda: os.path.exists(record), 10), "Stop Recording wrote no record")
    steps = json.load(open(record))["steps"]
    check(steps > before, "the record has %d steps, fewer than the %d before the bad scene" % (steps, before))
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


case_bad_scene_while_recording.start = {"args": ["--record", "rec.json"]}

TRACE_LIMIT = 1536 * 1024  # bytes a file of the program may grow to, in the trace case


def case_trace_unwritable(program):
    """A trace whose file cannot take it all (a full disk, here a limit on
    the size of the program's files) is reported in the status bar as it
    fails, the world runs on, and neither a half-written trace nor its
    temporary file is left."""
    focus(program)
    for _ in range(5):
        press("plus", 0.2)  # "Maximum speed": a megabyte of trace in a second or so
    found = gui_test.wait_for(lambda: "Trace failed" in status_message(program), 60)
    text = status_message(program, program.shot("trace-failed"))
    print("status bar: %r" % text)
    check(found and "trace.jsonl" in text, "the status bar does not report the trace's failure (read %r)" % text)
    before, _ = program.step_count()
    time.sleep(1.0)
    check(program.step_count()[0] > before, "the world stopped after the trace failed")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    left = sorted(os.listdir(program.workdir))
    check(not any(".tmp-" in name for name in left), "a temporary trace file was left: %s" % left)
    size = os.path.getsize(os.path.join(program.workdir, "trace.jsonl"))
    check(size == 0, "the trace file holds %d bytes of a trace that failed" % size)
    check("trace.jsonl" in program.stderr_text(), "stderr does not name the trace")


case_trace_unwritable.start = {"args": ["--trace", "trace.jsonl"]}


def case_clipboard_keeper_descriptors(program):
    """The process that keeps a capture on the clipboard after the program
    ends holds none of the program's files (the trace among them): only its
    standard streams and its own connection to the display."""
    focus(program)
    press("c", 1.5)
    check("Copied" in status_message(program), "the capture did not reach the clipboard")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)
    keeper = ["pgrep", "-f", "^%s --keep-clipboard" % re.escape(program.path)]
    found = subprocess.run(keeper, capture_output=True, text=True)
    check(found.returncode == 0, "no process keeps the clipboard")
    pid = found.stdout.split()[0]
    try:
        folder = "/proc/%s/fd" % pid
        held = {int(fd): os.readlink(os.path.join(folder, fd)) for fd in os.listdir(folder)}
        print("the keeper's descriptors: %s" % held)
        for fd in (0, 1, 2):
            check(held.get(fd) == "/dev/null", "descriptor %d of the keeper is %r" % (fd, held.get(fd)))
        others = {fd: target for fd, target in held.items() if fd > 2}
        check(len(others) <= 1 and all(t.startswith("socket:") for t in others.values()),
              "the keeper holds more than its display connection: %s" % others)
    finally:
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"something else", check=True)
        gui_test.wait_for(lambda: subprocess.run(keeper, capture_output=True).returncode != 0, 10)


case_clipboard_keeper_descriptors.start = {"args": ["--trace", "trace.jsonl"]}

def processor_seconds(pid):
    """User and system processor time of a process so far, from /proc."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


IDLE_SECONDS = 10


def case_idle(program):
    """Step by step with nothing touched the window draws no pictures: over
    ten seconds it uses a small fraction of a core (drawing 30 pictures a
    second of the unchanged world took 6 to 8 %); a step, the mouse and a
    change of view are still drawn at once."""
    focus(program)
    press("space", 1.5)
    first = program.stable_step_count()
    before = program.shot("idle-start")
    start = processor_seconds(program.process.pid)
    time.sleep(IDLE_SECONDS)
    used = processor_seconds(program.process.pid) - start
    print("processor time step by step, untouched: %.2f s in %d s (%.1f %% of a core)"
          % (used, IDLE_SECONDS, 100.0 * used / IDLE_SECONDS))
    after = program.shot("idle-end")
    check(gui_test.picture_difference(program, before, after) == 0, "the picture changed while nothing did")
    # Three per cent of a core: far below what drawing took, and far above
    # what waiting for nothing costs, even under the sanitizers.
    check(used < 0.03 * IDLE_SECONDS, "the idle window used %.2f s of processor time in %d s" % (used, IDLE_SECONDS))
    press("Right", 1.0)
    check(program.stable_step_count() == first + 1, "the step was not drawn")
    press("1", 1.0)  # contacts and normals: red circles at the contacts
    pic = program.shot("idle-view-changed")
    check(gui_test.count_colour(program, pic, "red") > 0, "the change of view was not drawn")
    status, _ = program.close()
    check(status == 0, "exit status %d" % status)


# A fixed seed, so that the view changed at the end has contacts to draw
# (seed 7 has some in every step).
case_idle.start = {"args": ["--seed", "7"]}


# Eighty creatures pressed together at the centre of the arena: their first
# fifteen steps or so take about a second each (a dense pile's coupled
# contacts), far beyond the window's patience; Restart begins them again.
DENSE_SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "bench", "scenes",
                           "creatures-80-at-the-centre.json")


def command_during_a_step(program, key, waiting, done, attempts=6):
    """Presses key while a step is under way until the message says the
    command waits for it (a press that lands between two steps is done at
    once); returns the seconds from the press to that message, then waits
    for the message that says it was done."""
    for attempt in range(attempts):
        time.sleep(0.3)
        pressed = time.monotonic()
        press(key, 0.0)
        text = ""
        while time.monotonic() - pressed < 3.0:
            text = status_message(program)
            if waiting in text or done in text:
                break
        answered = time.monotonic() - pressed
        print("%s, try %d: %r after %.2f s" % (key, attempt + 1, text, answered))
        if waiting in text:
            program.shot("long-step-%s-waits" % key)
            check(gui_test.wait_for(lambda: done in status_message(program), 60),
                  "%s was not done after the step (read %r)" % (key, status_message(program)))
            program.shot("long-step-%s-done" % key)
            return answered
        check(done in text, "%s neither waited nor was done (read %r)" % (key, text))
    raise Failure("no press of %s landed in a step in %d tries" % (key, attempts))


def case_long_step_commands(program):
    """In a pile whose steps take a second and more, Restart (R) and Capture
    (C) pressed during a step are answered at once, with a message that they
    wait for the step under way, and are done when it ends; the window
    closes at once all the same."""
    focus(program)
    answered = command_during_a_step(program, "r", "waits for the step under way", "Restarted")
    # The message is read from screenshots, a few a second: well inside a
    # second of the press, where waiting out the step would take longer.
    check(answered < 1.5, "Restart took %.2f s to answer" % answered)
    answered = command_during_a_step(program, "c", "waits for the step under way", "Copied and saved to")
    check(answered < 1.5, "Capture took %.2f s to answer" % answered)
    check(os.path.exists(os.path.join(program.workdir, "capture.wmf")), "no capture.wmf written")
    # Closed step by step, after the step under way: closing during a long
    # step has its own cases, and closed then, the toolkit's copy of the
    # capture on the clipboard is still held when the program ends (the
    # keeper took the clipboard while the window waited for the step),
    # which the leak checker of the sanitizer build reports.
    press("space", 0.5)
    press("p", 1.0)  # the read-out says whether a long step is still under way
    check(gui_test.wait_for(lambda: "long step" not in gui_test.status_line(program), 120),
          "the step under way did not end")
    status, _ = program.close(timeout=120)
    check(status == 0, "exit status %d" % status)


case_long_step_commands.start = {"args": ["--seed", "1", DENSE_SCENE]}


CASES = {
    "status-long-messages": case_status_long_messages,
    "figures-placement": case_figures_placement,
    "bad-scene-while-recording": case_bad_scene_while_recording,
    "trace-unwritable": case_trace_unwritable,
    "clipboard-keeper-descriptors": case_clipboard_keeper_descriptors,
    "idle": case_idle,
    "long-step-commands": case_long_step_commands,
}
STARTS = {"status-long-messages": _deep_start}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True, help="folder for the screenshots taken")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.artifacts = os.path.join(args.artifacts, args.case)
    os.makedirs(args.artifacts, exist_ok=True)
    start = STARTS[args.case]() if args.case in STARTS else getattr(CASES[args.case], "start", {})
    if args.case == "trace-unwritable":
        # The program's files are limited to TRACE_LIMIT bytes, and SIGXFSZ is
        # ignored (both are inherited), so that its writes beyond the limit
        # fail as on a full disk.
        wrapper = "trap '' XFSZ; exec prlimit --fsize=%d -- \"$0\" \"$@\"" % TRACE_LIMIT
        start = dict(start, args=["-c", wrapper, args.program, *start["args"]])
        program = Program("/bin/sh", args.artifacts, **start)
    else:
        program = Program(args.program, args.artifacts, **start)
    if "cwd" in start:
        program.workdir = start["cwd"]
    return gui_test.run_case(CASES[args.case], program)


if __name__ == "__main__":
    sys.exit(main())
