#!/usr/bin/env python3
"""Brings the loopback interface of the current network namespace up with
the ioctls that ip(8) uses, so that the tests need nothing beyond Python.

As a script: loopback.py COMMAND [ARGS...] brings it up, then runs COMMAND
in its place (the form `unshare -n` is given)."""
import fcntl, os, socket, struct, sys


def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


if __name__ == "__main__":
    loopback_up()
    os.execvp(sys.argv[1], sys.argv[1:])
