// The receiver's and the designer's cost on one core: the pre-filter's
// samples per second (its 40-tap filters) and the timing
// resampler's input samples per second (9600 in, 16000 out, the loop in
// its steady state) beside the 9600 a second of real time, and the time of
// one downstream design, from the table choice to the translation, on a
// clean u-law line and with a robbed bit of either value in one position.
#include "fake_targets.h"

#include "v90pump/backthunk/backthunk.h"
#include "v90pump/design/v90_connection_designer.h"
#include "v90pump/formats/v90_phase2_info.h"
#include "v90pump/params/v90_parameters.h"
#include "v90pump/receiver/v90_prefilter.h"
#include "v90pump/receiver/v90_resampler.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

double designSeconds(V90Parameters *parameters, const V90DigitalImpairments &m, int runs)
{
    std::unique_ptr<V90DigitalConnectionDesigner> designer(
        new V90DigitalConnectionDesigner(parameters));
    V90MappingParams p{};
    uint8_t lists[12][V90_UCODES];
    for (int j = 0; j < 6; ++j) {
        p.constellation[j] = lists[j];
        p.codecConstellation[j] = lists[6 + j];
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        designer->reset();
        designer->evaluateDigitalConnection(3, &m, 5.0f, 0, 0, &p, 1.0f, 0, 0, 0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

} // namespace

int main()
{
    fake_targets::reset();
    SetBackwardThunk(CreateSADPTSXFObject());
    std::unique_ptr<V90Parameters> parameters(new V90Parameters(nullptr));

    std::unique_ptr<V90Resampler> resampler(
        new V90Resampler(32, 32 * 9600.0f / 16000.0f, 16, 0.9f, 0, parameters.get(), 0));
    if (!resampler->ok()) {
        std::fprintf(stderr, "the resampler got no memory\n");
        return 1;
    }
    resampler->setBllState(V90_BLL_STEADY_STATE);
    const int block = 96, blocks = 20000;
    std::vector<float> in(block), out(block * 2 + 8);
    for (int i = 0; i < block; ++i)
        in[size_t(i)] = 8000.0f * float(std::sin(0.7 * i) + 0.5 * std::sin(2.3 * i));
    int n = 0;
    auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        resampler->resample(in.data(), block, out.data(), &n);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = double(block) * blocks / s;

    parameters->integer(V90Key::PRE_FILTER_GAIN) = 35;
    parameters->integer(V90Key::PRE_FILTER_COEF_TYPE) = 3;
    V90Phase2Info info(parameters.get());
    std::unique_ptr<V90PreFilter> filter(new V90PreFilter(1, &info, parameters.get()));
    if (!filter->ok()) {
        std::fprintf(stderr, "the pre-filter got no memory\n");
        return 1;
    }
    filter->selectFilter();
    start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        filter->process(in.data(), out.data(), block);
    const double fs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double filterRate = double(block) * blocks / fs;

    std::unique_ptr<V90DigitalImpairments> clean(new V90DigitalImpairments);
    clean->setRbsType();
    std::unique_ptr<V90DigitalImpairments> robbed(new V90DigitalImpairments);
    uint32_t flags[6] = {0, 0, 1, 0, 0, 0};
    robbed->setRbsBeforePad(flags);
    robbed->setRbsType(RBS_TYPE_EITHER_VALUE);
    const double cleanS = designSeconds(parameters.get(), *clean, 200);
    const double robbedS = designSeconds(parameters.get(), *robbed, 50);

    std::printf("V90 receiver: pre-filter %.0f samples/s (%.1f x real time); resampler %.0f "
                "samples/s (%.1f x real time); design %.2f ms "
                "(clean u-law), %.2f ms (a robbed bit of either value)\n",
                filterRate, filterRate / 9600, rate, rate / 9600, cleanS * 1e3, robbedS * 1e3);
    SetBackwardThunk(nullptr);
    DeleteSADPTSXFObject();
    return 0;
}
