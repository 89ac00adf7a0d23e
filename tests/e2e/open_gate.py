#!/usr/bin/env python3
"""Holds the first opening of one folder until told to go on.

Usage: open_gate.py FOLDER. Prints "ready" once it watches FOLDER, "held PID"
when a process (PID) opens it; that opening waits until a line arrives on
standard input. Every later opening goes through at once. Watching openings
needs the right to administer the system (fanotify permission events); without
it the gate prints "refused ERRNO" and ends.
"""
import ctypes
import os
import struct
import sys

FAN_CLASS_CONTENT = 0x4
FAN_CLOEXEC = 0x1
FAN_MARK_ADD = 0x1
FAN_OPEN_PERM = 0x10000
FAN_ONDIR = 0x40000000
FAN_ALLOW = 0x1
AT_FDCWD = -100
EVENT = struct.Struct("IBBHQii")  # struct fanotify_event_metadata
RESPONSE = struct.Struct("iI")    # struct fanotify_response

libc = ctypes.CDLL(None, use_errno=True)
libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def events(fd):
    while True:
        buf = os.read(fd, 4096)
        at = 0
        while at + EVENT.size <= len(buf):
            length, _, _, _, _, event_fd, pid = EVENT.unpack_from(buf, at)
            yield event_fd, pid
            at += length


def main():
    fd = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY)
    if fd < 0 or libc.fanotify_mark(fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                                     os.fsencode(sys.argv[1])) < 0:
        say("refused %d" % ctypes.get_errno())
        return
    say("ready")
    held = False
    for event_fd, pid in events(fd):
        if not held:
            held = True
            say("held %d" % pid)
            sys.stdin.readline()
        os.write(fd, RESPONSE.pack(event_fd, FAN_ALLOW))
        os.close(event_fd)


main()
