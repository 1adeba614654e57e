// The learning-sequence detectors' cost on one core: symbols per second of
// the impairments detector (u-law, robbed bits and pad both detected, and
// A-law full detection), the robbed-bit-after-pad pass, the special-pads
// pass and the non-linear distortion detector, each beside the 8000
// symbols a second of real time.  The learning sequence of descriptor type
// 2 (type 4 for A-law) through a 3 dB pad.
#include "fake_targets.h"

#include "v90pump/backthunk/backthunk.h"
#include "v90pump/digital/v90_modulator.h"
#include "v90pump/dil/v90_dil_refiners.h"
#include "v90pump/dil/v90_impairments_detector.h"
#include "v90pump/dil/v90_line_measures.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// Parallel lists: the same index in both is the same symbol before and after the pad.
struct Pairs {
    std::vector<int16_t> sent, received;
};

// Starts the phase-3 generator directly in the learning sequence, with no Jd and no symbols
// skipped, and passes each level through the pad.
Pairs sequence(const V90Parameters *parameters, PcmType law, int n)
{
    tagV90DILdescriptor d{};
    setDilDescriptor(&d, law == PCM_A_LAW ? 4 : 2);
    std::unique_ptr<V90Phase3Modulator> p3(new V90Phase3Modulator(parameters));
    p3->reset(law, 78, V90_P3_DIL, 0, nullptr, &d, 0);
    Pairs p;
    for (int i = 0; i < n; ++i) {
        const int16_t s = p3->generateSymbol();
        p.sent.push_back(s);
        // The pad is applied to the magnitude and the sign put back, so -1000 comes out as the
        // exact negative of 1000.
        p.received.push_back(
            int16_t(applyPadToLinearSample(s < 0 ? -s : s, PAD_3DB, law) * (s < 0 ? -1 : 1)));
    }
    return p;
}

// Calls f with 0 to n - 1 and answers calls per second. The clock is a steady one, so a change of
// the system time cannot distort the result.
template <typename F> double rate(int n, F f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        f(i);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return n / s;
}

} // namespace

int main()
{
    fake_targets::reset();
    // Installed before the first V90 object is made and taken out again at the end, before the
    // object behind it is deleted.
    SetBackwardThunk(CreateSADPTSXFObject());
    std::unique_ptr<V90Parameters> parameters(new V90Parameters(nullptr));
    const int n = 200000;
    // Both sequences are made before any timing starts, so the generator and the pad stay out of
    // the figures.
    const Pairs mu = sequence(parameters.get(), PCM_MU_LAW, n);
    const Pairs a = sequence(parameters.get(), PCM_A_LAW, n);
    // Ucode 78 is also the uInfo that sequence() gives the generator; the two have to change
    // together.
    const int16_t refMu = int16_t(ucodeToLinear(78, PCM_MU_LAW));
    const int16_t refA = int16_t(ucodeToLinear(78, PCM_A_LAW));

    std::unique_ptr<V90DigitalImpairmentsDetector> detector(
        new V90DigitalImpairmentsDetector(parameters.get()));
    detector->reset(PCM_MU_LAW, refMu, 0, 0);
    const double muRate =
        rate(n, [&](int i) { detector->process(mu.received[size_t(i)], mu.sent[size_t(i)], 0); });
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    // Taken while the detector still holds the u-law run. The later passes use this record with
    // u-law symbols, so it has to stay ahead of the A-law reset.
    detector->setDigitalImairmentsInfo(record.get());
    detector->reset(PCM_A_LAW, refA, 0, 0);
    const double aRate =
        rate(n, [&](int i) { detector->process(a.received[size_t(i)], a.sent[size_t(i)], 0); });

    std::unique_ptr<V90RbsAfterPadDetector> after(new V90RbsAfterPadDetector(parameters.get()));
    after->reset(refMu, record.get(), 0);
    const double afterRate =
        rate(n, [&](int i) { after->process(mu.received[size_t(i)], mu.sent[size_t(i)]); });
    std::unique_ptr<V90SpecialPadsDetector> special(new V90SpecialPadsDetector(parameters.get()));
    special->reset(record.get(), refMu, 0);
    const double specialRate =
        rate(n, [&](int i) { special->process(mu.received[size_t(i)], mu.sent[size_t(i)]); });
    // Declared before the detector that keeps a pointer to it, and so destroyed after it.
    std::unique_ptr<V90SpectralVerifier> verifier(new V90SpectralVerifier(parameters.get()));
    std::unique_ptr<V90NonLinearDistortionDetector> nld(
        new V90NonLinearDistortionDetector(parameters.get(), verifier.get()));
    nld->reset(PCM_MU_LAW, refMu, 0);
    nld->setDigitalImpairments(record.get());
    const double nldRate =
        rate(n, [&](int i) { nld->process(mu.received[size_t(i)], mu.sent[size_t(i)]); });

    // 400000 symbols a second would print as 50.0 times real time.
    std::printf("V90 learning detectors, symbols/s (x real time): impairments u-law %.0f (%.1f), "
                "A-law %.0f (%.1f); robbed bits after the pad %.0f (%.1f); special pads %.0f "
                "(%.1f); non-linear distortion %.0f (%.1f)\n",
                muRate, muRate / 8000, aRate, aRate / 8000, afterRate, afterRate / 8000,
                specialRate, specialRate / 8000, nldRate, nldRate / 8000);
    SetBackwardThunk(nullptr);
    DeleteSADPTSXFObject();
    return 0;
}
