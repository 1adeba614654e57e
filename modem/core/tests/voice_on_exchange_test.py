#!/usr/bin/env python3
"""Voice mode over the exchange, the modem as scripts/run starts it: a far
end (hwmodemfarend, V.21 originating, silent until it hears a carrier)
calls; AT+FCLASS=8 and ATA give VCON.  AT#VRX records the line: the host
gets its voice data until a byte from the host stops it with DLE ETX.  AT#VTX plays μ-law from the host: a tone in
the far end's receive band brings its carrier up, a pause from the host
gives DLE u, and DLE ETX ends the playback.  ATDT20 in class 8 then
calls the far end and gives VCON.

  voice_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
                            MACHINE
"""
import math
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "platform", "testing", "merovia"))
import file_events  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exchange_call import check, log_of, read_until, running, talk  # noqa: E402

run, kmodhost, module_dir, ttyctl, hwexchange, hwmodemfarend, machine = sys.argv[1:8]

DLE, ETX = 0x10, 0x03


def ulaw(sample):
    """G.711 mu-law of a 16-bit sample."""
    sign = 0x80 if sample >= 0 else 0
    magnitude = min(abs(sample), 32635) + 132
    segment = 0
    while segment < 7 and magnitude > (0xFF << segment):
        segment += 1
    mantissa = (magnitude >> (segment + 3)) & 0x0F
    return ~(sign | segment << 4 | mantissa) & 0xFF


def shielded(data):
    return data.replace(bytes([DLE]), bytes([DLE, DLE]))


def codes(stream):
    """The DLE codes of a byte stream, shielding removed."""
    out, i = [], 0
    while i + 1 < len(stream):
        if stream[i] == DLE:
            if stream[i + 1] != DLE:
                out.append(stream[i + 1])
            i += 2
        else:
            i += 1
    return bytes(out)


with tempfile.TemporaryDirectory() as folder:
    far_socket = os.path.join(folder, "far")
    err = os.path.join(folder, "run.err")
    modem = subprocess.Popen([run, kmodhost, module_dir, ttyctl, hwexchange, machine,
                              "farend=20:%s:10" % far_socket, "pace=fast"],
                             stdout=subprocess.PIPE, stderr=open(err, "w"))
    running.append(modem)
    lines = b""
    end = time.monotonic() + 30
    while lines.count(b"\n") < 3 and time.monotonic() < end:
        if select.select([modem.stdout], [], [], 0.1)[0]:
            chunk = os.read(modem.stdout.fileno(), 4096)
            if not chunk:
                break
            lines += chunk
    lines = lines.decode().splitlines()
    check(len(lines) >= 1 and lines[0].startswith("ttyCV: /"),
          "the tty is named: %r\n%s" % (lines, log_of(err)))
    fd = os.open(lines[0][len("ttyCV: "):], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    talk(fd, b"AT+FCLASS=8\r", b"\r\nOK\r\n")

    far_err = os.path.join(folder, "far.err")
    far = subprocess.Popen([hwmodemfarend, far_socket, "call", "modem=v21", "role=originate"],
                           stderr=open(far_err, "w"))
    running.append(far)
    talk(fd, b"", b"RING\r\n", 30)
    talk(fd, b"ATA\r", b"VCON\r\n", 60)

    # Record: two seconds of the line's voice data, then a byte stops it.
    talk(fd, b"AT#VRX\r", b"CONNECT\r\n", 30)
    got = b""
    end = time.monotonic() + 60
    while len(got) < 16000 and time.monotonic() < end:
        got += read_until(fd, b"\x10\x03", 0.2)
    check(len(got) >= 16000, "the line's voice data comes: %d bytes\n%s" %
          (len(got), log_of(err)[-3000:]))
    check(b"\x03" not in codes(got), "the recording runs until the host stops it")
    os.write(fd, b"!")
    rest = read_until(fd, b"\x10\x03", 30)
    check(b"\x10\x03" in rest, "a byte from the host ends the recording with DLE ETX: %r" %
          rest[-40:])
    after = rest[rest.index(b"\x10\x03") + 2:] + read_until(fd, b"\r\n", 10)
    check(b"\r\n" in after, "a result follows the recording's end: %r" % after)

    check("CARRIER UP" not in log_of(far_err), "the far end hears no carrier before the playback")

    # Play: two seconds of 1650 Hz (V.21's answer channel mark) at -10 dBm0.
    talk(fd, b"AT#VTX\r", b"CONNECT\r\n", 30)
    amplitude = 32767 * 10 ** ((-10 - 3.14) / 20)
    tone = bytes(ulaw(int(amplitude * math.sin(2 * math.pi * 1650 * i / 8000)))
                 for i in range(16000))
    data = shielded(tone)
    written = 0
    while written < len(data):
        written += os.write(fd, data[written:])
    # The host pauses: the modem tells it of the underrun.
    paused = read_until(fd, b"\x10u", 30)
    check(b"\x10u" in paused, "a pause from the host gives DLE u: %r" % paused[-40:])
    os.write(fd, bytes([DLE, ETX]))
    played = read_until(fd, b"\r\n", 30)
    check(b"\r\n" in played, "DLE ETX ends the playback: %r" % played)
    check(file_events.wait_for_text(far_err, "CARRIER UP", 30),
          "the far end hears the played tone:\n" + log_of(far_err))

    talk(fd, b"ATH\r", b"OK\r\n", 30)

    # A voice call out: the far end answers, call progress gives VCON.
    check(file_events.wait_for_text(err, "10 on hook", 30),
          "ATH hangs up:\n" + log_of(err)[-3000:])
    talk(fd, b"ATX4DT20\r", b"VCON\r\n", 60)
    talk(fd, b"ATH\r", b"OK\r\n", 30)
    os.close(fd)
    far.terminate()
    far.wait(timeout=30)
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
