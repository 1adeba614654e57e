#!/usr/bin/env python3
"""Voice mode over the exchange, the modem as scripts/run starts it: a far
end (hwmodemfarend, V.21 originating, silent until it hears a carrier,
recording what it hears) calls; AT+FCLASS=8 and ATA give VCON.

AT#VRX records the line, 8-bit mu-law (AT#VBS=8), with silence detection
on (AT#VSS=3, AT#VSP=20: the white noise voice mode adds to the line,
-52 dB, lies below only the least sensitive level's threshold): the far
end, cued, plays the keys 1 2 # and a tone of 1100 Hz at -10 dBm0, and the
host gets the voice data with DLE 1, DLE 2, DLE # and DLE c in that order,
then DLE s once the line has been quiet, until a byte from the host stops
it with DLE ETX; the tone's codes give its level on the line back.

AT#VTX plays mu-law from the host: a tone of 1650 Hz at -10 dBm0, in the
far end's receive band, brings its carrier up, and the far end's recording
has it at that frequency and level; a pause from the host gives DLE u, and
DLE ETX ends the playback.  ATDT20 in class 8 then calls the far end and
gives VCON.

  voice_on_exchange_test.py RUN_ON_EXCHANGE KMODHOST MODULE_DIR TTYCTL HWEXCHANGE HWMODEMFAREND
                            MACHINE
"""
import array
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


def goertzel(samples, hz, rate=8000):
    """The amplitude of `hz` in `samples` (`rate` a second)."""
    c = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for v in samples:
        s1, s2 = v + c * s1 - s2, s1
    return 2 * math.sqrt(max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / len(samples)


def dbm0(samples):
    """The level of `samples` (0 dBm0: a sine 3.14 dB below full scale)."""
    rms = math.sqrt(sum(v * v for v in samples) / len(samples))
    return 20 * math.log10(rms * math.sqrt(2) / 32767) + 3.14


def voice_data(stream):
    """The data bytes of a byte stream, shielding and DLE codes removed."""
    out, i = [], 0
    while i < len(stream):
        if stream[i] == DLE:
            if i + 1 < len(stream) and stream[i + 1] == DLE:
                out.append(DLE)
            i += 2
        else:
            out.append(stream[i])
            i += 1
    return bytes(out)


def unulaw(code):
    """The 16-bit sample of a G.711 mu-law code."""
    code = ~code & 0xFF
    magnitude = (((code & 0x0F) << 3) + 0x84) << ((code >> 4) & 7)
    return (0x84 - magnitude) if code & 0x80 else (magnitude - 0x84)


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
    talk(fd, b"AT#VBS=8\r", b"\r\nOK\r\n")
    rate = 7200 if b"7200" in talk(fd, b"AT#VSR?\r", b"\r\nOK\r\n") else 8000
    block = rate // 50
    talk(fd, b"AT#VSS=3\r", b"\r\nOK\r\n")
    talk(fd, b"AT#VSP=20\r", b"\r\nOK\r\n")

    far_err = os.path.join(folder, "far.err")
    heard = os.path.join(folder, "far.raw")
    far = subprocess.Popen([hwmodemfarend, far_socket, "call", "modem=v21", "role=originate",
                            "dtmf=12#", "tone=1100:600", "level=-10", "cue", "record=" + heard],
                           stderr=open(far_err, "w"))
    running.append(far)
    talk(fd, b"", b"RING\r\n", 30)
    talk(fd, b"ATA\r", b"VCON\r\n", 60)

    # Record: the far end plays its keys and tone, then the line is quiet;
    # at least two seconds of the line's voice data, then a byte stops it.
    talk(fd, b"AT#VRX\r", b"CONNECT\r\n", 30)
    far.send_signal(signal.SIGUSR1)
    got = b""
    end = time.monotonic() + 60
    while time.monotonic() < end:
        got += read_until(fd, b"\x10\x03", 0.2)
        found = codes(got)
        if len(got) >= 16000 and b"c" in found and b"s" in found[found.rindex(b"c"):]:
            break
    check(len(got) >= 16000, "the line's voice data comes: %d bytes\n%s" %
          (len(got), log_of(err)[-3000:]))
    found = codes(got)
    check(b"\x03" not in found, "the recording runs until the host stops it")
    keys = found.replace(b"c", b"").replace(b"s", b"")
    check(keys == b"12#", "DLE 1, DLE 2 and DLE # come, once each: %r" % found)
    check(b"c" in found and b"s" in found[found.rindex(b"c"):] and
          found.index(b"#") < found.index(b"c") and
          b"s" not in found[found.index(b"1"):found.rindex(b"c")],
          "DLE c follows the keys, DLE s the tone, none in between: %r\n%s" %
          (found, log_of(far_err)))
    # The tone's codes (8 bits, the default being 4-bit ADPCM): the modem
    # codes a line sample s as G.711 mu-law of s / 16000 (its sample scale)
    # * 32767 / 4.  The middle quarter second of the 20-ms blocks of 1100 Hz
    # (at the modem's rate).
    recorded = [unulaw(c) * 4 * 16000 / 32767 for c in voice_data(got)]
    in_tone = [i for i in range(0, len(recorded) - block, block)
               if goertzel(recorded[i:i + block], 1100, rate) > 1.2 * math.sqrt(
                   sum(v * v for v in recorded[i:i + block]) / block)]
    check(len(in_tone) >= 25, "the tone is in the recording: %d blocks" % len(in_tone))
    middle = in_tone[len(in_tone) // 2] - rate // 8
    level = dbm0(recorded[middle:middle + rate // 4])
    check(abs(level + 10) <= 0.5, "the recorded tone lies at -10 dBm0: %.2f" % level)
    os.write(fd, b"!")
    rest = read_until(fd, b"\x10\x03", 30)
    check(b"\x10\x03" in rest, "a byte from the host ends the recording with DLE ETX: %r" %
          rest[-40:])
    after = rest[rest.index(b"\x10\x03") + 2:] + read_until(fd, b"\r\n", 10)
    check(b"\r\n" in after, "a result follows the recording's end: %r" % after)

    check("CARRIER UP" not in log_of(far_err), "the far end hears no carrier before the playback")

    # Play: two seconds of 1650 Hz (V.21's answer channel mark) at -10 dBm0
    # on the line, 8-bit mu-law at the modem's sample rate, coded as the
    # modem records.
    talk(fd, b"AT#VTX\r", b"CONNECT\r\n", 30)
    amplitude = 32767 * 10 ** ((-10 - 3.14) / 20) * 32767 / 16000 / 4
    tone = bytes(ulaw(int(amplitude * math.sin(2 * math.pi * 1650 * i / rate)))
                 for i in range(2 * rate))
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

    # The played tone in the far end's recording: the blocks of 20 ms where
    # 1650 Hz carries most of the power, their middle second measured.
    samples = array.array("h")
    with open(heard, "rb") as f:
        samples.frombytes(f.read())
    toned = [i for i in range(0, len(samples) - 160, 160)
             if goertzel(samples[i:i + 160], 1650) > 1.2 * math.sqrt(
                 sum(v * v for v in samples[i:i + 160]) / 160)]
    check(len(toned) >= 90, "the far end hears the tone for about two seconds: %d blocks" %
          len(toned))
    middle = toned[len(toned) // 2 - 25]
    tone_heard = samples[middle:middle + 8000]
    level = dbm0(tone_heard)
    peak = max(range(1600, 1701, 2), key=lambda hz: goertzel(tone_heard, hz))
    check(abs(level + 10) <= 0.5 and abs(peak - 1650) <= 2,
          "the far end hears 1650 Hz at -10 dBm0: %d Hz at %.2f dBm0" % (peak, level))
    modem.send_signal(signal.SIGTERM)
    check(modem.wait(timeout=60) == 0, "the modem stops cleanly:\n" + log_of(err))
    modem.stdout.close()
print("ok")
