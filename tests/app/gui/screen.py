"""Looking at and acting on the X display as a person would: screenshots
(ImageMagick's import), reading text (tesseract), the mouse and keyboard
(xdotool)."""

import os
import re
import subprocess
import tempfile
import time


class Picture:
    """A screenshot as 8-bit RGB rows, read from ImageMagick's PPM output."""

    def __init__(self, width, height, rgb, taken_at):
        self.width = width
        self.height = height
        self.rgb = rgb
        self.taken_at = taken_at  # time.monotonic() halfway through the capture

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def is_white(self, x, y):
        return self.pixel(x, y) == (255, 255, 255)

    def is_dark(self, x, y):
        return all(c < 128 for c in self.pixel(x, y))

    def save(self, path):
        header = b"P6\n%d %d\n255\n" % (self.width, self.height)
        subprocess.run(["convert", "ppm:-", path], input=header + bytes(self.rgb), check=True)

    def crop_ppm(self, x, y, w, h):
        rows = [self.rgb[3 * ((y + r) * self.width + x): 3 * ((y + r) * self.width + x + w)] for r in range(h)]
        return b"P6\n%d %d\n255\n" % (w, h) + b"".join(rows)


def _parse_ppm(data):
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("unexpected screenshot format")
    return int(fields[1]), int(fields[2]), data[pos:]


def screenshot():
    start = time.monotonic()
    data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                          check=True).stdout
    end = time.monotonic()
    width, height, rgb = _parse_ppm(data)
    return Picture(width, height, rgb, (start + end) / 2)


def read_text(picture, x, y, w, h, mode=7):
    """The text tesseract reads in a region of the picture, upscaled four
    times and thresholded so that small interface fonts read reliably."""
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "region.png")
        subprocess.run(["convert", "ppm:-", "-colorspace", "Gray", "-resize", "400%", "-threshold", "60%", png],
                       input=picture.crop_ppm(x, y, w, h), check=True)
        out = subprocess.run(["tesseract", png, "stdout", "--psm", str(mode)], capture_output=True, text=True,
                             check=True).stdout
    return out.strip()


def find_words(picture, x, y, w, h):
    """Words tesseract finds in a region, with their centres in screen pixels."""
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "region.png")
        subprocess.run(["convert", "ppm:-", "-colorspace", "Gray", "-resize", "400%", "-threshold", "60%", png],
                       input=picture.crop_ppm(x, y, w, h), check=True)
        tsv = subprocess.run(["tesseract", png, "stdout", "--psm", "11", "tsv"], capture_output=True, text=True,
                             check=True).stdout
    words = {}
    for line in tsv.splitlines()[1:]:
        cols = line.split("\t")
        if len(cols) < 12 or not cols[11].strip():
            continue
        left, top, width, height = (int(v) for v in cols[6:10])
        words.setdefault(cols[11].strip(), (x + (left + width / 2) / 4, y + (top + height / 2) / 4))
    return words


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True, check=True).stdout


def click(x, y, button=1):
    xdotool("mousemove", int(x), int(y))
    time.sleep(0.1)
    xdotool("click", button)


def key(name):
    xdotool("key", name)


def find_window(title, timeout):
    """Id of the first window whose title is exactly title, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)], capture_output=True,
                               text=True).stdout.split()
        if found:
            return int(found[0])
        time.sleep(0.2)
    return None


def window_geometry(window_id):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window_id).splitlines():
        name, _, value = line.partition("=")
        values[name] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]
