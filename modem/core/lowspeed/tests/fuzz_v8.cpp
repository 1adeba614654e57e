// libFuzzer target for the V.8 receivers: the input's bits (least
// significant first) become decisions, each one 10/3 samples of the mark
// or the space tone of the receiving channel, through v8_main in blocks of
// 1 to 256 samples.  The first byte chooses the role and the block size;
// the caller first hears a second of ANSam, so that it listens for JM.
// The sanitizers catch any access past a buffer; the checks stop the run
// on codes and report words out of their range.
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_v8: %s\n", what);
    std::abort();
}

V8Negotiation object;

void boot()
{
    static bool booted = false;
    if (!booted) {
        linux24::boot();
        // libFuzzer ends with exit(): the layer's threads must stop first,
        // or the process never ends.
        std::atexit([] { linux24::shutdown(); });
        booted = true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    boot();
    const uint32_t role = data[0] & 1;
    const uint32_t block = 1 + (data[0] >> 1) * 2; // 1 … 255
    V8Config cfg;
    v8_set_default_params(&cfg);
    if (v8_init(&object, role, &cfg) != 0)
        fail("no negotiation");
    std::vector<float> x;
    double phase = 0;
    if (role == V8_ROLE_CALLER)
        for (int n = 0; n < 8000; ++n) {
            phase += 2 * M_PI * 2100 / 8000;
            x.push_back(float((1 + 0.2 * std::sin(2 * M_PI * 15 * n / 8000)) * std::sin(phase)));
        }
    const double mark = role == V8_ROLE_ANSWERER ? 980 : 1650;
    const double space = role == V8_ROLE_ANSWERER ? 1180 : 1850;
    const size_t decisions = (size - 1) * 8;
    for (size_t n = 0; n < decisions * 10 / 3; ++n) {
        const size_t d = n * 3 / 10;
        const bool bit = (data[1 + d / 8] >> (d % 8)) & 1;
        phase += 2 * M_PI * (bit ? mark : space) / 8000;
        x.push_back(float(std::sin(phase)));
    }
    std::vector<float> in(block), out(block);
    for (size_t at = 0; at < x.size(); at += block) {
        for (uint32_t i = 0; i < block; ++i)
            in[i] = at + i < x.size() ? x[at + i] : 0;
        const int32_t code = v8_main(&object, in.data(), out.data(), block, role);
        if (code < 0 || code > V8_STATUS_DONE || code == 9)
            fail("status code out of range");
    }
    const uint32_t *report = v8_get_report(&object);
    for (int i = 0; i < V8_REPORT_WORDS; ++i)
        if (report[i] > 1)
            fail("report word out of range");
    uint8_t cf, mod;
    v8_get_information(&object, role, &cf, &mod);
    return 0;
}
