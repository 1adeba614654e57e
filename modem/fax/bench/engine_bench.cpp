// Samples per second, on one core, of the Class 1 engine receiving a page
// at 14400 bit/s (RM 146 after a TCF trained long with RM 145) from
// spandsp's T.30 terminal, beside a spandsp terminal taking the same call
// (fax_rx) on the same samples, as a ratio; then the engine's time per
// block receiving and sending a page, each as a share of the 20 ms a block
// lasts.
#include "engine/class1_engine.h"

#include "bench/fax_bench.h"
#include "blocks/fax_dsp.h"
#include "linux24/host.h"

#include <spandsp.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

typedef std::chrono::steady_clock Clock;

// A page of 1728 by 300 pels: bars of several widths moving across.
bool write_page(const std::string &path)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    const int width = 1728, rows = 300;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 98.0f);
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(t, TIFFTAG_PAGENUMBER, 0, 1);
    std::vector<uint8_t> row(width / 8);
    bool ok = true;
    for (int y = 0; y < rows && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool black = ((x + 3 * y) / (4 + 3 * ((x / 96) % 4))) % 3 == 0;
            row[x / 8] = static_cast<uint8_t>(black ? row[x / 8] | (0x80 >> (x % 8))
                                                    : row[x / 8] & ~(0x80 >> (x % 8)));
        }
        ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(t) == 1;
    TIFFClose(t);
    return ok;
}

fax_state_t *terminal(bool calling, const std::string &file)
{
    fax_state_t *f = fax_init(nullptr, calling);
    t30_state_t *t = fax_get_t30_state(f);
    t30_set_ecm_capability(t, 0);
    t30_set_supported_modems(t, T30_SUPPORT_V17);
    t30_set_supported_compressions(t, T30_SUPPORT_T4_1D_COMPRESSION);
    if (calling)
        t30_set_tx_file(t, file.c_str(), -1, -1);
    else
        t30_set_rx_file(t, file.c_str(), -1);
    return f;
}

// The engine, as the core runs it: one block, the DTE offering `offer`.
struct Engine {
    FaxClass1Engine *e;
    std::vector<uint8_t> toDte = std::vector<uint8_t>(FAX_CLASS1_RX_BYTES_CAPACITY);
    uint32_t ask = 0;
    long delivered = 0;
    explicit Engine(uint32_t mode)
    {
        FaxClass1Config c = {mode, 30};
        e = fax_class1_create(nullptr, &c);
    }
    ~Engine() { fax_class1_delete(e); }
    int32_t block(int16_t *rx, int16_t *tx, uint8_t *offer = nullptr, uint32_t offered = 0)
    {
        uint32_t rxCount = 160, txCount = 0, got = 0;
        uint32_t count = offered < ask ? offered : ask;
        const int32_t r =
            fax_class1_progress(e, rx, tx, toDte.data(), offer, &rxCount, &txCount, &got, &count);
        ask = count;
        delivered += got;
        return r;
    }
};

// The receiving terminal's frames: the DCS it takes, the CFR it sends.
struct Cues {
    bool dcs = false, cfr = false;
};

void on_frame(t30_state_t *, void *user, int incoming, const uint8_t *msg, int len)
{
    Cues *c = static_cast<Cues *>(user);
    if (len < 3)
        return;
    const uint8_t fcf = static_cast<uint8_t>(msg[2] & 0xfe);
    if (incoming && fcf == T30_DCS)
        c->dcs = true;
    if (!incoming && fcf == T30_CFR)
        c->cfr = true;
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    faxdsp::pUFCallback = fax_bench::usa;
    char dir[] = "/tmp/fax-engine-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string page = std::string(dir) + "/page.tif", got = std::string(dir) + "/rx.tif";
    if (!write_page(page))
        return 1;

    // A call between two spandsp terminals at 14400 bit/s; the engine
    // listens to the sender beside the receiving terminal, told RM 145 on
    // the DCS and RM 146 on the CFR, as a Class 1 program would.
    fax_state_t *sender = terminal(true, page), *receiver = terminal(false, got);
    Cues cues;
    t30_set_real_time_frame_handler(fax_get_t30_state(receiver), on_frame, &cues);
    Engine ours(2);
    double oursSeconds = 0, theirSeconds = 0;
    long pageSamples = 0;
    bool tcf = false, paging = false, done = false;
    for (long b = 0; b < 60 * 50 * 2 && !done; ++b) {
        int16_t toReceiver[160] = {}, toSender[160] = {}, engineTx[176];
        const int n = fax_tx(sender, toReceiver, 160);
        for (int i = n; i < 160; ++i)
            toReceiver[i] = 0;
        if (cues.dcs && !tcf) {
            tcf = true;
            fax_class1_command(ours.e, FAX_CMD_RM, 145);
        }
        if (cues.cfr && !paging) {
            paging = true;
            ours.delivered = 0;
            fax_class1_command(ours.e, FAX_CMD_RM, 146);
        }
        auto start = Clock::now();
        fax_rx(receiver, toReceiver, 160);
        auto middle = Clock::now();
        const int32_t r = ours.block(toReceiver, engineTx);
        auto end = Clock::now();
        if (paging) {
            theirSeconds += std::chrono::duration<double>(middle - start).count();
            oursSeconds += std::chrono::duration<double>(end - middle).count();
            pageSamples += 160;
            done = r == FAX_CLASS1_NO_CARRIER;
        }
        const int m = fax_tx(receiver, toSender, 160);
        for (int i = m; i < 160; ++i)
            toSender[i] = 0;
        fax_rx(sender, toSender, 160);
    }
    fax_free(sender);
    fax_free(receiver);
    const long pageBytes = ours.delivered;

    // The engine sending a page of the same length, the DTE keeping up.
    Engine sending(2);
    fax_class1_command(sending.e, FAX_CMD_TM, 146);
    std::vector<uint8_t> data(2048, 0x5a);
    double sendSeconds = 0;
    const long sendBlocks = pageSamples / 160;
    for (long b = 0; b < sendBlocks; ++b) {
        int16_t rx[160] = {}, tx[176];
        const auto start = Clock::now();
        sending.block(rx, tx, data.data(), static_cast<uint32_t>(data.size()));
        sendSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::remove(page.c_str());
    std::remove(got.c_str());
    rmdir(dir);
    if (!done || pageSamples == 0 || oursSeconds <= 0 || theirSeconds <= 0 || sendBlocks == 0) {
        std::printf("fax.engine: the page at 14400 bit/s was not received to its end\n");
        return 1;
    }
    const double mine = pageSamples / oursSeconds, spandsp = pageSamples / theirSeconds;
    const double rxBlock = oursSeconds / (pageSamples / 160) * 1000;
    const double txBlock = sendSeconds / sendBlocks * 1000;
    std::printf("engine RM 146 %.0f samples/s (%.2f x spandsp); spandsp fax_rx %.0f samples/s; "
                "%.1f s of page, %ld bytes to the DTE; receiving %.3f ms a block (%.1f%% of 20 "
                "ms), TM 146 sending %.3f ms a block (%.1f%% of 20 ms)\n",
                mine, mine / spandsp, spandsp, pageSamples / 8000.0, pageBytes, rxBlock,
                rxBlock / 20 * 100, txBlock, txBlock / 20 * 100);
    faxdsp::pUFCallback = nullptr;
    linux24::shutdown();
    return 0;
}
