#!/usr/bin/env python3
"""Captures a picture that lasts only a few frames (a flash) on the X display of $DISPLAY.

    flash_capture.py REGION SECONDS OUT.ppm -- COMMAND...

REGION is WxH+X+Y. The region's brightness is read at rest, COMMAND (the press) runs, then the
region alone is read as fast as the X server answers (a small XGetImage takes a millisecond or
two even on a loaded machine, where a whole-screen grab takes tens) for at most SECONDS, or until
it has risen and fallen back to rest. Each time the region is brighter than ever before, the whole
screen is read too; the brightest whole screen is written to OUT.ppm. Prints
"REST BEST" (brightness 0 to 255, as ImageMagick's Gray gives it; BEST the region's in the screen
written) and exits 0; 2 on bad use or no display.
"""

import ctypes
import ctypes.util
import re
import subprocess
import sys
import time


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.c_void_p),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1 & 0xFFFFFFFFFFFFFFFF)


class Screen:
    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                       ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.width = self.x11.XDisplayWidth(self.display, 0)
        self.height = self.x11.XDisplayHeight(self.display, 0)

    def read(self, x, y, width, height):
        """The rectangle's pixels as rows of R, G, B bytes."""
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height, ALL_PLANES,
                                   Z_PIXMAP)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            info = image.contents
            if info.bits_per_pixel != 32 or info.red_mask != 0xFF0000 or \
                    info.blue_mask != 0xFF:
                raise RuntimeError("unexpected visual: %d bits, masks %x %x %x" % (
                    info.bits_per_pixel, info.red_mask, info.green_mask, info.blue_mask))
            raw = ctypes.string_at(info.data, info.bytes_per_line * height)
        finally:
            # XDestroyImage frees the image's data and the structure (both Xlib allocations).
            self.x11.XFree(ctypes.c_void_p(image.contents.data))
            self.x11.XFree(image)
        rgb = bytearray(width * height * 3)
        row_bytes = width * 4
        for row in range(height):
            line = raw[row * info.bytes_per_line:row * info.bytes_per_line + row_bytes]
            out = row * width * 3
            rgb[out:out + width * 3:3] = line[2::4]
            rgb[out + 1:out + width * 3:3] = line[1::4]
            rgb[out + 2:out + width * 3:3] = line[0::4]
        return bytes(rgb)

    def brightness(self, x, y, width, height):
        return level_of(self.read(x, y, width, height), width, 0, 0, width, height)


def level_of(rgb, picture_width, x, y, width, height):
    """The mean brightness of a rectangle of an R, G, B picture: ImageMagick's Gray (Rec. 709
    luma of the stored values), rounded, 0 to 255."""
    red = green = blue = 0
    for row in range(y, y + height):
        start = (row * picture_width + x) * 3
        line = rgb[start:start + width * 3]
        red += sum(line[0::3])
        green += sum(line[1::3])
        blue += sum(line[2::3])
    return int((0.212656 * red + 0.715158 * green + 0.072186 * blue) / (width * height) + 0.5)


def main(arguments):
    if "--" not in arguments or arguments.index("--") != 3 or len(arguments) < 5:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    region, seconds, out = arguments[0], float(arguments[1]), arguments[2]
    command = arguments[4:]
    match = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", region)
    if not match:
        print("flash_capture: bad region %s" % region, file=sys.stderr)
        return 2
    width, height, x, y = (int(value) for value in match.groups())
    try:
        screen = Screen()
    except RuntimeError as error:
        print("flash_capture: %s" % error, file=sys.stderr)
        return 2
    rest = screen.brightness(x, y, width, height)
    subprocess.run(command, check=False)
    best, best_frame, risen = rest, None, False
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        level = screen.brightness(x, y, width, height)
        if level > best:
            # The whole screen is kept with the brightness its own region shows.
            frame = screen.read(0, 0, screen.width, screen.height)
            framed = level_of(frame, screen.width, x, y, width, height)
            if framed > best:
                best, best_frame = framed, frame
        risen = risen or level > rest + 1
        if risen and level <= rest:
            break
    if best_frame is None:
        best_frame = screen.read(0, 0, screen.width, screen.height)
    with open(out, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (screen.width, screen.height))
        file.write(best_frame)
    print("%d %d" % (rest, best))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
