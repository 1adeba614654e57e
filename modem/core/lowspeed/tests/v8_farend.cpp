// spandsp's V.8 as the far end of our negotiation, in a process of its own
// (spandsp's names clash with ours).  Arguments: "call" or "answer", the
// modulation mask (V8_MOD_*), the loss in dB.  In lock step: it reads a
// block of 160 samples from standard input (what our side sent), hears it,
// and writes its own block of 160 to standard output.  When its
// negotiation ends it writes "status S modulations M call_function F" to
// standard error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

void onResult(void *, v8_parms_t *r)
{
    std::fprintf(stderr, "status %d modulations %u call_function %d\n", r->status, r->modulations,
                 r->call_function);
    std::fflush(stderr);
}

bool full(int fd, void *p, size_t n, bool reading)
{
    char *c = static_cast<char *>(p);
    while (n) {
        const ssize_t k = reading ? read(fd, c, n) : write(fd, c, n);
        if (k <= 0)
            return false;
        c += k;
        n -= size_t(k);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const bool calling = std::strcmp(argv[1], "call") == 0;
    v8_parms_t p{};
    p.modem_connect_tone = MODEM_CONNECT_TONES_ANSAM_PR;
    p.call_function = V8_CALL_V_SERIES;
    p.modulations = unsigned(std::strtoul(argv[2], nullptr, 0));
    p.protocol = V8_PROTOCOL_LAPM_V42;
    p.pstn_access = 0;
    p.pcm_modem_availability = 0;
    p.nsf = -1;
    p.t66 = -1;
    const double gain = std::pow(10.0, -std::atof(argv[3]) / 20);
    v8_state_t *v8 = v8_init(nullptr, calling, &p, onResult, nullptr);
    int16_t in[160], out[160];
    while (full(0, in, sizeof in, true)) {
        for (int16_t &s : in)
            s = static_cast<int16_t>(s * gain + (s >= 0 ? 0.5 : -0.5));
        v8_rx(v8, in, 160);
        const int n = v8_tx(v8, out, 160);
        for (int i = n; i < 160; ++i)
            out[i] = 0;
        if (!full(1, out, sizeof out, false))
            break;
    }
    v8_free(v8);
    return 0;
}
