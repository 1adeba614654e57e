#!/usr/bin/env python3
"""A real program on the other side of a tty device's pseudo-terminal.

tty_peer.py PATH write N    write N pattern bytes, then wait for one byte
tty_peer.py PATH read N     print the first N bytes received
tty_peer.py PATH check N    wait for "go", then read N pattern bytes and say
                            whether they came complete and in order
tty_peer.py PATH b0         set the line speed to 0, then wait for the end
tty_peer.py PATH eof        wait until the session ends
tty_peer.py PATH say TEXT   write TEXT and close at once
tty_peer.py PATH modem      show the modem-control bits, raise DTR and RTS,
                            then set all bits; wait for one byte between
Prints "eof" when the session ended (end of file or EIO).
"""
import fcntl
import os
import struct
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


def modem_bits(fd, request, value=0):
    out = fcntl.ioctl(fd, request, struct.pack("i", value))
    return struct.unpack("i", out)[0]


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
    elif mode == "check":
        n = int(sys.argv[3])
        sys.stdin.readline()
        got = b""
        while len(got) < n:
            chunk = os.read(fd, n - len(got))
            if not chunk:
                break
            got += chunk
        want = bytes((i * 7) % 251 for i in range(n))
        print("intact" if got == want else "damaged %d" % len(got), flush=True)
    elif mode == "b0":
        attrs = termios.tcgetattr(fd)
        attrs[4] = attrs[5] = termios.B0
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        wait_for_end(fd)
    elif mode == "eof":
        wait_for_end(fd)
    elif mode == "say":
        os.write(fd, sys.argv[3].encode())
    elif mode == "modem":
        print("bits %#x" % modem_bits(fd, termios.TIOCMGET), flush=True)
        modem_bits(fd, termios.TIOCMBIS, termios.TIOCM_DTR | termios.TIOCM_RTS)
        print("raised", flush=True)
        os.read(fd, 1)
        print("bits %#x" % modem_bits(fd, termios.TIOCMGET), flush=True)
        modem_bits(fd, termios.TIOCMSET, 0x1FF)
        modem_bits(fd, termios.TIOCMBIC, termios.TIOCM_RTS)
        print("bits %#x" % modem_bits(fd, termios.TIOCMGET), flush=True)
    os.close(fd)


main()
