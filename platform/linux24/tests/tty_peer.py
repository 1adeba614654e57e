#!/usr/bin/env python3
"""A real program on the other side of a tty device's pseudo-terminal.

tty_peer.py PATH write N    write N pattern bytes, then wait for one byte
tty_peer.py PATH read N     print the first N bytes received
tty_peer.py PATH b0         set the line speed to 0, then wait for the end
tty_peer.py PATH eof        wait until the session ends
Prints "eof" when the session ended (end of file or EIO).
"""
import os
import sys
import termios
import tty


def wait_for_end(fd):
    try:
        while os.read(fd, 64):
            pass
    except OSError:
        pass
    print("eof", flush=True)


def main():
    path, mode = sys.argv[1], sys.argv[2]
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    print("open", flush=True)
    if mode == "write":
        n = int(sys.argv[3])
        data = bytes((i * 7) % 251 for i in range(n))
        done = 0
        while done < n:
            done += os.write(fd, data[done:])
        print("wrote", done, flush=True)
        os.read(fd, 1)
    elif mode == "read":
        n = int(sys.argv[3])
        got = b""
        while len(got) < n:
            chunk = os.read(fd, n - len(got))
            if not chunk:
                break
            got += chunk
        print(got.decode("latin-1"), flush=True)
    elif mode == "b0":
        attrs = termios.tcgetattr(fd)
        attrs[4] = attrs[5] = termios.B0
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        wait_for_end(fd)
    elif mode == "eof":
        wait_for_end(fd)
    os.close(fd)


main()
