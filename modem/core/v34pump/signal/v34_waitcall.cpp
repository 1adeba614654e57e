/*
 * Detects a tone by comparing, block by block, the energy a band filter passes with the energy
 * that came in, and counting consecutive blocks that meet the threshold. The C entries wrap one
 * detector owned by a V34Context: creation stores it there, and the other entries look it up and
 * do nothing, or answer 0, while none is held. The detection time becomes a block count using the
 * rate and block length of that moment, so set those two first and the time last.
 */
#include "v34pump/signal/v34_waitcall.h"

#include "linux24/kernel.h"

extern "C" {

// Tap k equals tap 39 - k, which gives the filter its linear phase; a change to one tap needs the
// same change to its mirror.
const float b_fir_8000[WCD_TAPS] = {
    -7.94101e-05f, -0.00074327f, -0.00220908f, -0.0044572f,   -0.00682794f, -0.00795103f,
    -0.00648127f,  -0.00239942f, 0.00201259f,  0.00254376f,   -0.00485007f, -0.0209981f,
    -0.0412362f,   -0.0556617f,  -0.0525787f,  -0.0240161f,   0.0292561f,   0.0959949f,
    0.157474f,     0.19433f,     0.19433f,     0.157474f,     0.0959949f,   0.0292561f,
    -0.0240161f,   -0.0525787f,  -0.0556617f,  -0.0412362f,   -0.0209981f,  -0.00485007f,
    0.00254376f,   0.00201259f,  -0.00239942f, -0.00648127f,  -0.00795103f, -0.00682794f,
    -0.0044572f,   -0.00220908f, -0.00074327f, -7.94101e-05f,
};
const float b_fir_9600[WCD_TAPS] = {
    -0.00242634f, -0.00288575f, -0.00320837f, -0.00303183f, -0.00199773f,  -0.000195582f,
    0.00147512f,  0.00134118f,  -0.00244514f, -0.0108706f,  -0.0230095f,   -0.0355125f,
    -0.043067f,   -0.0398944f,  -0.0218784f,  0.0114469f,   0.0558899f,    0.103132f,
    0.142794f,    0.165431f,    0.165431f,    0.142794f,    0.103132f,     0.0558899f,
    0.0114469f,   -0.0218784f,  -0.0398944f,  -0.043067f,   -0.0355125f,   -0.0230095f,
    -0.0108706f,  -0.00244514f, 0.00134118f,  0.00147512f,  -0.000195582f, -0.00199773f,
    -0.00303183f, -0.00320837f, -0.00288575f, -0.00242634f,
};
}

// taps_count is used only with the caller's own taps. A block length of 0 falls back to
// WCD_BLOCK_LENGTH, because setDetectionTime() in the body divides by it.
WaitingCallDetector::WaitingCallDetector(uint32_t sampling_rate, uint32_t detection_ms,
                                         float threshold, uint32_t block_length, int taps_count,
                                         const float *taps, int extra)
    : filter_(taps ? taps_count : WCD_TAPS,
              taps                    ? taps
              : sampling_rate == 8000 ? b_fir_8000
                                      : b_fir_9600,
              extra),
      filtered_energy_(0), input_energy_(0), sampling_rate_(sampling_rate),
      block_length_(block_length ? block_length : WCD_BLOCK_LENGTH), counted_(0),
      threshold_(threshold), run_(0), blocks_needed_(0)
{
    setDetectionTime(detection_ms);
    reset();
}

// Drops the filter's history, the partial block and the run; the threshold, rate, block length and
// required block count stay.
void WaitingCallDetector::reset()
{
    filter_.reset();
    run_ = 0;
    counted_ = 0;
    filtered_energy_ = input_energy_ = 0;
}

int WaitingCallDetector::process(const float *samples, int count)
{
    int detected = 0;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        const float y = filter_.process(x);
        filtered_energy_ += y * y;
        input_energy_ += x * x;
        // Testing "less than" rather than equality still closes the block when setBlockLength()
        // has made it shorter than the samples already counted.
        if (++counted_ < block_length_)
            continue;
        // Scaling the input energy avoids dividing by it. One block below the threshold discards
        // the whole run.
        if (filtered_energy_ < input_energy_ * threshold_) {
            run_ = 0;
        } else {
            // Saturates, since a wrap to 0 would drop a tone that is still present.
            if (run_ < UINT32_MAX)
                ++run_;
            // Stays set for the rest of the call, even if a later block in the same samples breaks
            // the run.
            if (run_ >= blocks_needed_)
                detected = 1;
        }
        counted_ = 0;
        filtered_energy_ = input_energy_ = 0;
    }
    return detected;
}

void WaitingCallDetector::setDetectionTime(uint32_t ms)
{
    // The product needs 64 bits: 8000 Hz times 600000 ms is already 4.8e9. With blocks of 50, 200
    // ms gives 8000 * 200 / 50000 = 32 blocks; fractions are dropped.
    const uint64_t blocks =
        static_cast<uint64_t>(sampling_rate_) * ms / (static_cast<uint64_t>(block_length_) * 1000);
    blocks_needed_ = blocks > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blocks);
}

int WaitingCallDetector::setBlockLength(uint32_t n)
{
    if (n == 0)
        return 0;
    block_length_ = n;
    return 1;
}

namespace
{

WaitingCallDetector *held()
{
    return v34_module_context()->waitCallDetector;
}

} // namespace

extern "C" {

V34WaitingCallDetector *waitingCallDetector_Create_ctx(V34Context *ctx, uint32_t sampling_rate,
                                                       uint32_t detection_ms, float threshold)
{
    // A held detector is returned with its old settings; the arguments are ignored.
    if (ctx->waitCallDetector)
        return ctx->waitCallDetector;
    V34WaitingCallDetector *d = new V34WaitingCallDetector(
        sampling_rate, detection_ms, threshold, WCD_BLOCK_LENGTH, 0, nullptr, WCD_FILTER_RESERVE);
    // The object can exist without its filter's memory, so it is deleted here and the context
    // keeps null, which lets a later call try again.
    if (d && !d->ok()) {
        delete d;
        d = nullptr;
    }
    if (!d)
        printk(KERN_WARNING "cvmdm: no memory for the call-waiting detector\n");
    ctx->waitCallDetector = d;
    return d;
}

V34WaitingCallDetector *waitingCallDetector_Create(uint32_t sampling_rate, uint32_t detection_ms,
                                                   float threshold)
{
    return waitingCallDetector_Create_ctx(v34_module_context(), sampling_rate, detection_ms,
                                          threshold);
}

void waitingCallDetector_Delete_ctx(V34Context *ctx)
{
    delete ctx->waitCallDetector;
    // Cleared so that processing answers 0 and the next creation builds a new detector.
    ctx->waitCallDetector = nullptr;
}

void waitingCallDetector_Delete(void)
{
    waitingCallDetector_Delete_ctx(v34_module_context());
}

void waitingCallDetector_Reset(void)
{
    if (WaitingCallDetector *d = held())
        d->reset();
}

int waitingCallDetector_Process_ctx(V34Context *ctx, const float *samples, int count)
{
    WaitingCallDetector *d = ctx->waitCallDetector;
    return d && samples && d->process(samples, count) == 1 ? 1 : 0;
}

int waitingCallDetector_Process(const float *samples, int count)
{
    return waitingCallDetector_Process_ctx(v34_module_context(), samples, count);
}

void waitingCallDetector_SetDetectionTime(uint32_t ms)
{
    if (WaitingCallDetector *d = held())
        d->setDetectionTime(ms);
}

void waitingCallDetector_SetBlockLength(uint32_t n)
{
    WaitingCallDetector *d = held();
    if (d && !d->setBlockLength(n))
        printk(KERN_WARNING "cvmdm: call-waiting block length 0 refused\n");
}

void waitingCallDetector_SetEnergyThreshold(float t)
{
    if (WaitingCallDetector *d = held())
        d->setEnergyThreshold(t);
}

void waitingCallDetector_SetSamplingFrequency(uint32_t f)
{
    if (WaitingCallDetector *d = held())
        d->setSamplingFrequency(f);
}
}
