// One megabyte each way between two engines over LAPM at 28800 bit/s with
// a bit error rate of 1e-3 and 64-byte frames: prints whether it arrived
// byte-exact, the line time it took and the real time.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdio>

namespace
{

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 r(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(r());
    return v;
}

void feed(EngineSide &s, const std::vector<uint8_t> &data, size_t &at)
{
    while (at < data.size()) {
        uint32_t room = GetQueAvailableSize(&s.fromDte);
        if (room == 0)
            break;
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(room, data.size() - at));
        PutQue(&s.fromDte, data.data() + at, n, 0);
        at += n;
    }
}

} // namespace

int main()
{
    linux24::Kernel kernel;
    const size_t kBytes = 1024 * 1024;
    auto start = std::chrono::steady_clock::now();
    EnginePair p;
    p.width = 8;
    p.perBlock = 72;
    p.ab.delay = 40;
    p.ba.delay = 33;
    for (EngineSide *s : {&p.a, &p.b}) {
        s->sregs[100] = (s->sregs[100] & ~7) | 4;
        s->sregs[101] = 0x49; // N401 64
    }
    p.create(14);
    if (!p.settle() || p.a.lastAnswer != 2 || p.b.lastAnswer != 2) {
        std::printf("lapm.ber1e-3: no link\n");
        return 1;
    }
    p.ab.errorRate = p.ba.errorRate = 1e-3;
    std::vector<uint8_t> toB = random_bytes(kBytes, 1), toA = random_bytes(kBytes, 2);
    std::vector<uint8_t> atA, atB;
    size_t fedA = 0, fedB = 0;
    bool up = true;
    const uint32_t kLimit = 4000000; // blocks of 20 ms
    uint32_t i = 0;
    for (; i < kLimit && up && (atA.size() < kBytes || atB.size() < kBytes); ++i) {
        feed(p.a, toB, fedA);
        feed(p.b, toA, fedB);
        p.block();
        up = p.a.lastAnswer == 2 && p.b.lastAnswer == 2;
        std::vector<uint8_t> x = p.a.drainToDte(), y = p.b.drainToDte();
        atA.insert(atA.end(), x.begin(), x.end());
        atB.insert(atB.end(), y.begin(), y.end());
    }
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool exact = atA == toA && atB == toB;
    std::printf("lapm.ber1e-3: 1 MB each way %s, link %s, %.0f s of line time, %.1f s real\n",
                exact ? "byte-exact" : "NOT byte-exact", up ? "up" : "released", i * 0.02, real);
    return exact && up ? 0 : 1;
}
