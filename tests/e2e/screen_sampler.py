#!/usr/bin/env python3
"""Watches pixels of the X screen and reports each change.

Usage: screen_sampler.py X,Y [X,Y ...]. Prints "ready" once it reads the
screen, then one line per change: the milliseconds since it started and the
colour of each point as six hex digits, in the order given. It ends when its
standard input ends. What the window draws (the stand-in, the page's frames)
is seen here as a user sees it, which the web view's own tools cannot show.
"""
import ctypes
import ctypes.util
import select
import sys
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the pixel layout.
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
    ]


Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


def main():
    points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[1:]]
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        print("refused no display", flush=True)
        return 1
    root = x11.XDefaultRootWindow(display)
    left = min(x for x, _ in points)
    top = min(y for _, y in points)
    width = max(x for x, _ in points) - left + 1
    height = max(y for _, y in points) - top + 1
    print("ready", flush=True)
    start = time.monotonic()
    last = None
    while True:
        if select.select([sys.stdin], [], [], 0)[0] and not sys.stdin.readline():
            return 0
        image = x11.XGetImage(display, root, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            continue
        img = image.contents
        step = img.bits_per_pixel // 8
        colours = []
        for x, y in points:
            at = (y - top) * img.bytes_per_line + (x - left) * step
            b, g, r = img.data[at], img.data[at + 1], img.data[at + 2]
            colours.append("%02x%02x%02x" % (r, g, b))
        x11.XFree(img.data)
        x11.XFree(image)
        if colours != last:
            last = colours
            print("%d %s" % (int((time.monotonic() - start) * 1000), " ".join(colours)), flush=True)


if __name__ == "__main__":
    sys.exit(main())
