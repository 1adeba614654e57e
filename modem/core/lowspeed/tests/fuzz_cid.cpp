// libFuzzer target for the caller-ID receiver's message path: any bytes,
// framed as a caller-ID burst (seizure, marks, one start and one stop bit
// per byte) and sent on the V.23 forward channel, go through the
// demodulator, the checksum and the formatter (the first byte picks the
// format); the lines must end within their buffers and the list with a
// null pointer.
#include "lowspeed/cid.h"
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{

void boot()
{
    static bool booted = false;
    if (booted)
        return;
    linux24::boot();
    booted = true;
    std::atexit([] { std::thread([] { linux24::shutdown(); }).join(); });
}

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_cid: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 130)
        return 0;
    boot();
    const int format = data[0] & 1 ? CID_FORMAT_UNFORMATTED : 0;
    std::vector<uint32_t> bits;
    // A short seizure and mark (enough for the gate, the level and the
    // framer) keep the runs quick.
    for (int i = 0; i < 60; ++i)
        bits.push_back(i & 1);
    bits.insert(bits.end(), 40, 1);
    for (size_t k = 1; k < size; ++k) {
        bits.push_back(0);
        for (int i = 0; i < 8; ++i)
            bits.push_back((data[k] >> i) & 1);
        bits.push_back(1);
    }
    bits.insert(bits.end(), 60, 1);

    uint32_t cfg[V23_CFG_WORDS] = {0, 0};
    const float rate = 8000.0f;
    std::memcpy(&cfg[V23_CFG_SAMPLE_RATE], &rate, sizeof rate);
    V23Modem *line = CreateV23Modem(nullptr, 1, cfg);
    CidReceiver *cid = cid_create(nullptr, format);
    if (!line || !cid)
        fail("no objects");
    float block[160], silence[160] = {}, tx[160];
    size_t at = 0;
    int result = CID_CONTINUE;
    for (int b = 0; b < 2; ++b)
        result = cid_progress(cid, tx, silence, 160);
    while (result == CID_CONTINUE && at + 30 < bits.size()) {
        uint32_t used = 0, got[160], count = 0;
        V23ModemMain(line, bits.data() + at, &used, block, 160, silence, 160, got, &count);
        at += used;
        result = cid_progress(cid, tx, block, 160);
    }
    if (result == CID_RECEIVED) {
        char **lines = cid_get_strings(cid);
        int n = 0;
        while (n < CID_LINES && lines[n]) {
            if (!std::memchr(lines[n], 0, CID_LINE_SIZE))
                fail("a line runs past its buffer");
            ++n;
        }
        if (n >= CID_LINES)
            fail("the list has no end");
    } else if (result != CID_CONTINUE && result != CID_BAD_CHECKSUM) {
        fail("an unknown result");
    }
    cid_delete(cid);
    DeleteV23Modem(line);
    return 0;
}
