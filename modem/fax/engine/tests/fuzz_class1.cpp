// libFuzzer target for what the fax module takes from outside: the DTE's
// bytes through the Class 1 engine's input routines (frames and page data,
// in offers of any size, into buffers of any room), received bytes through
// its output routines (page data aligned, frames shielded), and symbols of
// any width and content through the interface layer's unpackers (the
// HDLC deframer with its repairs, the asynchronous and simple ones) at any
// threshold.  The sanitizers catch any access past a buffer; the checks
// below stop the run on a count beyond its bounds.
#include "engine/class1_record.h"
#include "vmi/vmi.h"

#include "linux24/host.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_class1: %s\n", what);
    std::abort();
}

void boot_once()
{
    static bool booted = false;
    if (booted)
        return;
    linux24::boot();
    booted = true;
    // libFuzzer ends the run with exit(), which stops nothing: the kernel
    // is shut down then, from a thread of its own.
    std::atexit([] { std::thread([] { linux24::shutdown(); }).join(); });
}

// Offers of `step` bytes (the last one shorter).
template <typename F> void in_offers(const uint8_t *data, size_t size, size_t step, F offer)
{
    for (size_t at = 0; at < size; at += step)
        offer(data + at, static_cast<uint32_t>(size - at < step ? size - at : step));
}

void hdlc_input(const uint8_t *data, size_t size, size_t step)
{
    std::unique_ptr<FaxClass1Engine> e(new FaxClass1Engine());
    _handle_hdlc_input_open(e.get());
    in_offers(data, size, step, [&](const uint8_t *bytes, uint32_t n) {
        while (n > 0) {
            uint32_t count = n;
            const int ended = _handle_hdlc_input(e.get(), bytes, e->stream, &count);
            if (e->hdlcWrite > FAX_FRAME_OCTETS + 1)
                fail("frame stored beyond its octets");
            if (!ended) {
                if (count != 0)
                    fail("bytes left over without DLE ETX");
                return;
            }
            if (count == 0 || count > n)
                fail("consumed count outside the offer");
            if (e->stream[0] > FAX_FRAME_OCTETS)
                fail("frame length beyond its octets");
            bytes += count;
            n -= count;
            _handle_hdlc_input_open(e.get());
            e->hdlcOverlong = 0;
        }
    });
}

void data_input(const uint8_t *data, size_t size, size_t step, uint32_t room)
{
    std::unique_ptr<FaxClass1Engine> e(new FaxClass1Engine());
    std::vector<uint16_t> buffer(room);
    in_offers(data, size, step, [&](const uint8_t *bytes, uint32_t n) {
        uint32_t count = n;
        _handle_data_input(e.get(), bytes, buffer.data(), &count, room);
        if (count > room)
            fail("page data beyond the room given");
    });
}

void outputs(const uint8_t *data, size_t size, size_t step, bool terminate)
{
    std::unique_ptr<FaxClass1Engine> e(new FaxClass1Engine());
    cTOOLS_handle_data_output_reset(e.get());
    in_offers(data, size, step, [&](const uint8_t *bytes, uint32_t n) {
        std::vector<uint8_t> dte(2 * n + 2);
        uint32_t count = n;
        _handle_data_output(e.get(), bytes, dte.data(), &count, terminate);
        if (count > 2 * n + 2)
            fail("page data to the DTE beyond its room");
        count = n;
        cTOOLS_handle_hdlc_output(e.get(), bytes, dte.data(), &count, terminate);
        if (count > 2 * n + 2)
            fail("frame to the DTE beyond its room");
    });
}

// The bytes as received symbols of `bits` bits, VMI_SYMBOLS a block.
void unpack(const uint8_t *data, size_t size, int packing, int bits, int threshold, int reverse)
{
    linux24::call_in_kernel([&] {
        VMI_CONFIG c = VMI_CFG;
        c.packing = static_cast<int16_t>(packing);
        c.reverse = static_cast<int16_t>(reverse);
        c.threshold = static_cast<int16_t>(threshold);
        c.frameBufferSize = static_cast<int16_t>(threshold + 3);
        VMI *v = VMI_create(nullptr, &c);
        if (!v)
            fail("no layer");
        v->modem.rxBits = static_cast<int16_t>(bits);
        std::vector<uint8_t> out(static_cast<size_t>(threshold));
        for (size_t at = 0; at < size; at += VMI_SYMBOLS) {
            int n = 0;
            for (; n < VMI_SYMBOLS && at + n < size; ++n)
                v->modem.symbols[n] = static_cast<int16_t>(data[at + n] & ((1 << bits) - 1));
            const int got = vmi_unpack[packing](v, out.data(), n);
            if (got < 0 || got > threshold)
                fail("bytes delivered beyond the threshold");
            // The first HDLC frame of a call whole: its length (below the
            // threshold), then as many octets.
            if (packing == VMI_PACK_HDLC && got > 0 && (out[0] >= threshold || 1 + out[0] > got))
                fail("a frame cut short or beyond the threshold");
        }
        VMI_delete(v);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    boot_once();
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const size_t step = 1 + data[1] % 97;
    const uint8_t knob = data[2];
    data += 3;
    size -= 3;
    switch (mode % 4) {
    case 0:
        hdlc_input(data, size, step);
        break;
    case 1:
        data_input(data, size, step, 1 + knob * 8u);
        break;
    case 2:
        outputs(data, size, step, mode & 4);
        break;
    default:
        unpack(data, size, (mode >> 2) % 3, 1 + (mode >> 4) % 8, 1 + knob, (mode >> 7) & 1);
        break;
    }
    return 0;
}
