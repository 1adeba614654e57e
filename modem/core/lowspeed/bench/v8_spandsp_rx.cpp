// spandsp's v8_rx (answering) over the samples of a file, ten times: prints
// its samples per second on one core.  Run by lowspeed_v8_bench.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <spandsp.h>
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    FILE *f = std::fopen(argv[1], "rb");
    if (!f)
        return 1;
    std::vector<int16_t> pcm;
    int16_t s;
    // Samples are read in the machine's own byte order, as the writer stored them; an odd last
    // byte ends the loop and is dropped.
    while (std::fread(&s, 2, 1, f) == 1)
        pcm.push_back(s);
    std::fclose(f);
    v8_parms_t p{};
    p.modem_connect_tone = MODEM_CONNECT_TONES_ANSAM_PR;
    p.call_function = V8_CALL_V_SERIES;
    p.modulations = V8_MOD_V21 | V8_MOD_V22 | V8_MOD_V23 | V8_MOD_V32 | V8_MOD_V34;
    p.protocol = V8_PROTOCOL_LAPM_V42;
    p.nsf = -1;
    p.t66 = -1;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 10; ++pass) {
        // Each pass makes a new receiver, so all ten start from the same state; making and freeing
        // it is within the timed part.
        v8_state_t *v8 = v8_init(nullptr, 0, &p, nullptr, nullptr);
        for (size_t at = 0; at + 160 <= pcm.size(); at += 160)
            v8_rx(v8, pcm.data() + at, 160);
        v8_free(v8);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The parent reads this output with a single "%lf", so the number must come first on standard
    // output.
    std::printf("%.0f\n", double(pcm.size()) * 10 / took.count());
    return 0;
}
