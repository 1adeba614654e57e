// libFuzzer target for what V.8bis takes from the line once it is bits:
// the input's bits (least significant first) through the message
// receiver in blocks of 1 to 16 bits, as the demodulator delivers them,
// then every frame it completes, and the raw bits themselves, through
// checkMessage and check56Kinfo.  The first byte chooses the block sizes
// and the permissions.  The sanitizers catch any read or write past a
// buffer; the checks below stop the run on results out of their range.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/v8bis.h"

#include "linux24/host.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_v8bis: %s\n", what);
    std::abort();
}

V8bisOrg *caller()
{
    static bool booted = false;
    if (!booted) {
        linux24::boot();
        booted = true;
        std::atexit([] {
            std::thread([] {
                V8bis_delete();
                linux24::shutdown();
            }).join();
        });
    }
    return V8bisOrg_obj;
}

void check(V8bisOrg *org, const uint8_t *bits, int count)
{
    const int code = checkMessage(bits, count);
    if (code < V8BIS_MSG_CL || code > V8BIS_MSG_NAK4)
        fail("message code out of range");
    org->check56Kinfo(bits, count);
    if (org->usable56K > 1 || org->secondModeOffered > 1 || org->variant > 2)
        fail("capability results out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    caller();
    const uint8_t mode = data[0];
    if (!V8bis_create(0, mode & 1, (mode >> 1) & 1))
        fail("no exchange");
    V8bisOrg *org = V8bisOrg_obj;
    std::vector<uint32_t> bits;
    for (size_t i = 1; i < size; ++i)
        for (int k = 0; k < 8; ++k)
            bits.push_back((data[i] >> k) & 1);
    const int step = 1 + (mode >> 4);
    V8bisReceiver &r = org->receiver;
    r.reset();
    for (size_t at = 0; at < bits.size(); at += size_t(step)) {
        const int n = int(bits.size() - at < size_t(step) ? bits.size() - at : size_t(step));
        r.put(bits.data() + at, n);
        if (r.length < 0 || r.length > V8BIS_MESSAGE_MAX + 7)
            fail("receiver length out of range");
        if (r.complete) {
            if (r.good && (r.length % 8 || r.length < 24))
                fail("a good frame of a bad length");
            if (r.good)
                check(org, r.bits, r.length - 16);
            r.reset();
        } else if (mode & 4)
            r.clearRuns();
    }
    std::vector<uint8_t> raw(bits.begin(), bits.end());
    check(org, raw.data(), int(raw.size()));
    return 0;
}
