// The emulated "/dev/dsp": sound input in U8 or S16_LE, one or two
// channels, handed out at the sample rate.  What it records is the TV
// card's line output (the tuned station's tone) while the first mixer
// records from Line In with its volume up, else silence.
#include "merovia/emu_devices.h"
#include "merovia/soundcard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>

namespace emu
{
namespace
{

// A larger request is cut to this many bytes and gets a short read.
constexpr std::size_t kMaxRead = 1 << 20;

// Sound is computed on demand, not buffered: started_ and position_ say which frames are due, and
// read() sleeps until then and works out their samples. lock_ guards the state, as calls may come
// from several threads.
class Dsp : public Device
{
  public:
    Dsp(const DspDesc &d, const Machine &m) : Device(d.path), desc_(d), machine_(m) {}

    // One opener at a time; a second gets EBUSY. Each open goes back to mono at 8000 Hz with the
    // clock stopped, so no settings carry over from the last user.
    int open(int) override
    {
        std::lock_guard<std::mutex> g(lock_);
        if (int e = fault("open"))
            return log("open", "", e);
        if (opened_)
            return log("open", "", EBUSY);
        opened_ = true;
        format_ = desc_.u8 ? oss::AFMT_U8 : oss::AFMT_S16_LE;
        channels_ = 1;
        rate_ = 8000;
        running_ = false;
        position_ = 0;
        return log("open", "", 0);
    }
    void close() override
    {
        std::lock_guard<std::mutex> g(lock_);
        opened_ = false;
        log("close", "", 0);
    }

    int ioctl(unsigned long request, void *arg) override
    {
        std::lock_guard<std::mutex> g(lock_);
        // `arg` must point to an int for every request, since it is read before the request is
        // looked at. `given` keeps the caller's value for the log, because *v is overwritten with
        // what was granted.
        int *v = static_cast<int *>(arg);
        std::string given = std::to_string(*v);
        if (request == oss::SNDCTL_DSP_SETFMT) {
            if (int e = fault("SNDCTL_DSP_SETFMT"))
                return log("SNDCTL_DSP_SETFMT", given, e);
            // A format the device lacks is replaced by one it has, so asking a U8-only device for
            // 16 returns 8. Zero changes nothing and just reports the current format.
            if (*v == oss::AFMT_S16_LE && desc_.s16le)
                format_ = oss::AFMT_S16_LE;
            else if (*v == oss::AFMT_U8 && desc_.u8)
                format_ = oss::AFMT_U8;
            else if (*v != 0)
                format_ = desc_.s16le ? oss::AFMT_S16_LE : oss::AFMT_U8;
            *v = format_;
            return log("SNDCTL_DSP_SETFMT", given, 0);
        }
        if (request == oss::SNDCTL_DSP_CHANNELS) {
            if (int e = fault("SNDCTL_DSP_CHANNELS"))
                return log("SNDCTL_DSP_CHANNELS", given, e);
            // Out-of-range values are clamped, not refused: 0 becomes 1 and 6 becomes 2. The
            // caller must look at the value handed back.
            channels_ = std::min(2, std::max(1, *v));
            *v = channels_;
            return log("SNDCTL_DSP_CHANNELS", given, 0);
        }
        if (request == oss::SNDCTL_DSP_SPEED) {
            if (int e = fault("SNDCTL_DSP_SPEED"))
                return log("SNDCTL_DSP_SPEED", given, e);
            rate_ = std::min(48000, std::max(4000, *v));
            *v = rate_;
            return log("SNDCTL_DSP_SPEED", given, 0);
        }
        if (request == oss::SNDCTL_DSP_GETBLKSIZE) {
            if (int e = fault("SNDCTL_DSP_GETBLKSIZE"))
                return log("SNDCTL_DSP_GETBLKSIZE", "", e);
            *v = desc_.block;
            return log("SNDCTL_DSP_GETBLKSIZE", "", 0);
        }
        if (request == oss::SNDCTL_DSP_SETTRIGGER) {
            if (int e = fault("SNDCTL_DSP_SETTRIGGER"))
                return log("SNDCTL_DSP_SETTRIGGER", given, e);
            bool input = (*v & oss::PCM_ENABLE_INPUT) != 0;
            // Enabling input that already runs keeps its clock; turning it off and on again starts
            // from frame 0.
            if (input && !running_)
                start();
            running_ = input;
            return log("SNDCTL_DSP_SETTRIGGER", given, 0);
        }
        return log("ioctl", "request=" + std::to_string(request), ENOTTY);
    }

    ssize_t read(void *buffer, std::size_t count) override
    {
        std::unique_lock<std::mutex> g(lock_);
        std::string args = std::to_string(count);
        if (int e = fault("read"))
            return log("read", args, e);
        count = std::min(count, kMaxRead);
        // A read without a trigger starts the recording itself.
        if (!running_) {
            start();
            running_ = true;
        }
        int bytes = format_ == oss::AFMT_S16_LE ? 2 : 1;
        std::size_t frame = std::size_t(bytes * channels_);
        // Only whole frames are returned: with 16-bit stereo a frame is 4 bytes, so 1023 becomes
        // 1020 bytes, or 255 frames.
        count -= count % frame;
        // The due time counts from the start of recording, so delays do not add up and a late
        // reader is served at once. At 8000 Hz the first 800 frames are due after 100 ms.
        std::size_t frames = count / frame;
        // the samples are there once the sound clock has passed them
        auto due = started_ + std::chrono::microseconds(
                                  (long long)((position_ + frames) * 1000000ull / unsigned(rate_)));
        // The lock is released for the sleep, so other calls need not wait for the sound.
        g.unlock();
        std::this_thread::sleep_until(due);
        g.lock();
        double amplitude = 0;
        int tone = 0;
        // The mixer and station are looked at once per read, after the wait, and hold for the
        // whole block.
        lineInput(&tone, &amplitude);
        auto *out = static_cast<std::uint8_t *>(buffer);
        for (std::size_t i = 0; i < frames; i++) {
            // The phase follows the frame number since the start, so the tone runs on smoothly
            // from one read to the next.
            double s = tone
                           ? amplitude * std::sin(2.0 * M_PI * tone * double(position_ + i) / rate_)
                           : 0.0;
            for (int c = 0; c < channels_; c++) {
                // U8 samples are centred on 128, which is therefore silence.
                if (bytes == 1) {
                    *out++ = std::uint8_t(std::lround(128.0 + 127.0 * s));
                } else {
                    // The low byte goes first whatever the host's byte order, as S16_LE demands.
                    auto v = std::int16_t(std::lround(32767.0 * s));
                    *out++ = std::uint8_t(v & 0xff);
                    *out++ = std::uint8_t((v >> 8) & 0xff);
                }
            }
        }
        position_ += frames;
        log("read", args, 0);
        return ssize_t(count);
    }

  private:
    // Both must be reset together, because read() measures position_ from started_.
    void start()
    {
        started_ = std::chrono::steady_clock::now();
        position_ = 0;
    }
    // The card's sound on Line In of the first mixer, as recorded now.
    void lineInput(int *tone, double *amplitude) const
    {
        *tone = 0;
        *amplitude = 0;
        if (machine_.cards.empty() || machine_.mixers.empty())
            return;
        const MixerDesc &mixer = machine_.mixers.front();
        // The description's values hold unless the mixer's state file names others.
        std::uint32_t recsrc = mixer.recsrc & mixer.recmask;
        int line = mixer.initialVolume;
        std::istringstream in(readStateFile(statePathOf(mixer.path)));
        std::string key;
        while (in >> key) {
            if (key == "recsrc") {
                in >> recsrc;
            } else if (key == "volume") {
                // The left volume is in the low byte and the right in the next, and the louder
                // counts: 0x3250 is 80 left and 50 right, giving 80.
                int i, v;
                if (in >> i >> v && i == oss::SOUND_MIXER_LINE)
                    line = std::max(v & 0xff, (v >> 8) & 0xff);
            }
        }
        // The mixer must have a line input, be recording from it and have its volume up.
        if (!(mixer.devmask & (1u << oss::SOUND_MIXER_LINE)) ||
            !(recsrc & (1u << oss::SOUND_MIXER_LINE)) || line == 0)
            return;
        CardSound sound = cardSound(machine_.cards.front());
        // Full level with the line at 80 gives an amplitude of 0.5 * 1.0 * 0.8 = 0.4.
        if (!sound.toneHz || !sound.level)
            return;
        *tone = sound.toneHz;
        *amplitude = 0.5 * (sound.level / 65535.0) * (line / 100.0);
    }

    const DspDesc desc_;
    const Machine &machine_;
    std::mutex lock_;
    bool opened_ = false;
    int format_ = oss::AFMT_U8, channels_ = 1, rate_ = 8000;
    bool running_ = false;
    std::chrono::steady_clock::time_point started_;
    // Counted in frames, not bytes or single samples.
    std::uint64_t position_ = 0;
};

} // namespace

// The device keeps a reference to `machine`, which must outlive it; `dsp` is copied.
std::unique_ptr<Device> makeDsp(const DspDesc &dsp, const Machine &machine)
{
    return std::make_unique<Dsp>(dsp, machine);
}

} // namespace emu
