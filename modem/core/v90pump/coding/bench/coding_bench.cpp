// The downstream data path's cost on one core: mapper symbols per second
// with the spectral shaper at lookahead 3 (its largest trellis), and
// demapper decisions per second, each beside the 8000 symbols a second of
// real time.  The largest constellation of the 0 dB u-law table (72
// points in every position, 42 bits a frame).
#include "fake_targets.h"

#include "v90pump/backthunk/backthunk.h"
#include "v90pump/coding/v90_demapper.h"
#include "v90pump/coding/v90_mapper.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

int main()
{
    fake_targets::reset();
    // The thunk object is installed before the parameters, mapper and demapper are made, and comes
    // down again at the end of the run.
    SetBackwardThunk(CreateSADPTSXFObject());
    std::unique_ptr<V90Parameters> parameters(new V90Parameters(nullptr));
    std::unique_ptr<V90DigitalImpairments> impairments(new V90DigitalImpairments);

    V90MappingParams p{};
    uint8_t lists[6][V90_UCODES];
    std::vector<uint8_t> list;
    // Codes 98 down to 32 give 67 entries and the five sparser ones below bring the list to 72.
    // They run from the largest code to the smallest because the demapper's search walks its
    // levels downwards.
    for (int u = 98; u >= 32; --u)
        list.push_back(uint8_t(u));
    for (int u : {29, 25, 21, 17, 12})
        list.push_back(uint8_t(u));
    for (int j = 0; j < 6; ++j) {
        for (size_t i = 0; i < list.size(); ++i)
            lists[j][i] = list[i];
        // Both pointers refer to the local arrays in lists, not to copies, so lists has to live as
        // long as p is used.
        p.constellation[j] = p.codecConstellation[j] = lists[j];
        p.constellationSize[j] = int32_t(list.size());
    }
    // With Sr at 1, five of the 42 bits go to signs and 37 to the modulus coder. 72 to the sixth
    // power is about 1.39e11, just above 2 to the 37th at 1.37e11, while 71 points would fall
    // short.
    p.dataBitRate = 42;
    p.Sr = 1;
    p.ld = 3;
    p.a1 = 1;

    std::unique_ptr<V90Mapper> mapper(new V90Mapper(parameters.get()));
    std::unique_ptr<V90Demapper> demapper(new V90Demapper(96, parameters.get()));
    if (mapper->reset(&p, PCM_MU_LAW) != V90_MAPPING_OK ||
        demapper->reset(&p, impairments.get()) != V90_MAPPING_OK) {
        std::fprintf(stderr, "the constellation was refused\n");
        return 1;
    }
    const int frames = 200000;
    // A constant seed gives each run the same bits, so timings are compared on equal work.
    std::mt19937 random(1);
    std::vector<uint8_t> bits(size_t(frames) * 42);
    for (uint8_t &b : bits)
        b = uint8_t(random() & 1);
    std::vector<int16_t> symbols(size_t(frames) * 6);

    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    uint32_t made = 0;
    for (int f = 0; f < frames; ++f) {
        uint32_t n = 0;
        // The output position advances by the count the mapper reports, so the demapper loop later
        // reads only symbols that were really made.
        mapper->process(&bits[size_t(f) * 42], 42, &symbols[made], 6, &n);
        made += n;
    }
    const double mapS = std::chrono::duration<double>(clock::now() - start).count();

    start = clock::now();
    uint8_t out[96 * 80 / 6];
    for (uint32_t i = 0; i < made; ++i) {
        demapper->hardDecision(symbols[i]);
        // Draining at 90 takes 15 whole frames, 630 bits, and leaves nothing behind. It also stays
        // below the capacity of 96, past which hardDecision would return early and the timing
        // would count refused samples.
        if (demapper->getDecided() >= 90) {
            uint32_t count = 0;
            demapper->process(out, sizeof out, &count);
        }
    }
    const double demapS = std::chrono::duration<double>(clock::now() - start).count();

    const double mapRate = made / mapS, demapRate = made / demapS;
    std::printf("V90 coding, 42 bits a frame: mapper with shaper (ld 3) %.0f symbols/s (%.1f x "
                "real time); demapper %.0f decisions/s (%.1f x real time)\n",
                mapRate, mapRate / 8000, demapRate, demapRate / 8000);
    SetBackwardThunk(nullptr);
    DeleteSADPTSXFObject();
    return 0;
}
