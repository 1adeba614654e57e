// MNP class 5 on the text fixture beside our V.42bis (2048 codewords,
// strings of 32, as an Annex A link agrees them): megabytes per second on
// one core for each encoder and decoder and the compressed sizes.
#include "errorcontrol/tests/mnp5_codec.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdio>

namespace
{

// The steady clock does not jump when the system time is set, so the difference is elapsed real
// time.
double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

int main()
{
    linux24::Kernel kernel;
    std::vector<uint8_t> fixture = text_fixture(), text;
    // An empty fixture would add nothing to the text, and the loop below would not end.
    if (fixture.empty()) {
        std::printf("mnp5.text: no fixture\n");
        return 1;
    }
    // Whole copies are appended, so the text can pass 4 MiB by less than one fixture: a fixture of
    // 3 MiB would give 6 MiB. Rates and percentages therefore use text.size().
    while (text.size() < 4u * 1024 * 1024)
        text.insert(text.end(), fixture.begin(), fixture.end());
    const double mb = text.size() / 1e6;

    auto t = std::chrono::steady_clock::now();
    Mnp5Codec enc;
    std::vector<uint8_t> codes = enc.code(text);
    double mnpEncode = seconds_since(t);
    t = std::chrono::steady_clock::now();
    // A separate decoder object has to rebuild its state from the codes, as the far end of a link
    // would.
    Mnp5Codec dec;
    std::vector<uint8_t> back = dec.decode(codes);
    double mnpDecode = seconds_since(t);

    t = std::chrono::steady_clock::now();
    BisCodec bisEnc(2048, 32);
    std::vector<uint8_t> bis = bisEnc.encode(text);
    double bisEncode = seconds_since(t);
    t = std::chrono::steady_clock::now();
    BisCodec bisDec(2048, 32);
    std::vector<uint8_t> bisBack = bisDec.decode(bis);
    double bisDecode = seconds_since(t);

    // Compared after the last clock reading, so the check adds nothing to the times.
    bool exact = back == text && bisBack == text;
    std::printf("mnp5.text: encoder %.1f MB/s (V.42bis %.1f), decoder %.1f MB/s (V.42bis %.1f), "
                "compressed to %.1f%% (V.42bis %.1f%%)%s\n",
                mb / mnpEncode, mb / bisEncode, mb / mnpDecode, mb / bisDecode,
                100.0 * codes.size() / text.size(), 100.0 * bis.size() / text.size(),
                exact ? "" : ", NOT byte-exact");
    return exact ? 0 : 1;
}
