// An emulated OSS mixer: its channels, volumes rounded to the levels of the
// hardware, and one or several recording sources, as the machine describes
// them.  Volumes and sources persist in the state folder.
#include "merovia/emu_devices.h"
#include "merovia/soundcard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

namespace emu
{
namespace
{

// Answers OSS mixer requests from a machine description and keeps volumes and recording sources in
// memory. ioctl() takes the lock, decodes the request and hands mask, source and volume requests
// to private methods, which ask fault() before they touch any state and end in log(). Those
// methods rely on the lock being held and must not take it again, since std::mutex is not
// recursive. An accepted write changes the state, raises the change counter and stores everything
// with save(); an open that finds no other opener reads it back with load().
class Mixer : public Device
{
  public:
    explicit Mixer(const MixerDesc &d) : Device(d.path), desc_(d), recsrc_(d.recsrc & d.recmask)
    {
        // applied() reads desc_, which is already set at this point. Both sides of all channels
        // start at the same rounded level, even for channels outside devmask.
        for (int i = 0; i < oss::SOUND_MIXER_NRDEVICES; i++) {
            int v = applied(d.initialVolume);
            volumes_[i] = v | v << 8;
        }
    }

    int open(int) override
    {
        std::lock_guard<std::mutex> g(lock_);
        // Checked before the count goes up, so a refused open leaves opens_ as it was and needs no
        // close().
        if (int e = fault("open"))
            return log("open", "", e);
        if (opens_++ == 0)
            load();
        return log("open", "", 0);
    }
    void close() override
    {
        std::lock_guard<std::mutex> g(lock_);
        opens_--;
        log("close", "", 0);
    }

    int ioctl(unsigned long request, void *arg) override
    {
        std::lock_guard<std::mutex> g(lock_);
        int *word = static_cast<int *>(arg);
        // Handled ahead of the size check below, because its argument is a mixer_info and not an
        // int, and that check would answer ENOTTY.
        if (request == oss::SOUND_MIXER_INFO) {
            if (int e = fault("SOUND_MIXER_INFO"))
                return log("SOUND_MIXER_INFO", "", e);
            auto *info = static_cast<oss::mixer_info *>(arg);
            std::memset(info, 0, sizeof *info);
            std::snprintf(info->id, sizeof info->id, "%s", desc_.id.c_str());
            std::snprintf(info->name, sizeof info->name, "%s", desc_.name.c_str());
            info->modify_counter = modified_;
            return log("SOUND_MIXER_INFO", "", 0);
        }
        if (_IOC_TYPE(request) != 'M' || _IOC_SIZE(request) != sizeof(int))
            return log("ioctl", "request=" + std::to_string(request), ENOTTY);
        // Reading and writing a channel share one number; the direction bits of the request tell
        // them apart.
        int channel = int(_IOC_NR(request));
        bool write = (_IOC_DIR(request) & _IOC_WRITE) != 0;
        switch (channel) {
        case oss::SOUND_MIXER_DEVMASK:
        case oss::SOUND_MIXER_RECMASK:
        case oss::SOUND_MIXER_STEREODEVS:
        case oss::SOUND_MIXER_CAPS:
            return readMask(channel, write, word);
        case oss::SOUND_MIXER_RECSRC:
            return write ? writeSource(word) : readMask(channel, false, word);
        default:
            break;
        }
        // The bound comes first so that the shift count, and later the index into volumes_, stay
        // in range. With devmask 0x41 channel 4 is refused, as 0x41 & 0x10 is 0.
        if (channel >= oss::SOUND_MIXER_NRDEVICES || !(desc_.devmask & (1u << channel))) {
            const char *name = write ? "MIXER_WRITE" : "MIXER_READ";
            return log(name, "channel=" + std::to_string(channel), EINVAL);
        }
        return write ? writeVolume(channel, word) : readVolume(channel, word);
    }

  private:
    static const char *maskName(int channel)
    {
        switch (channel) {
        case oss::SOUND_MIXER_DEVMASK:
            return "SOUND_MIXER_READ_DEVMASK";
        case oss::SOUND_MIXER_RECMASK:
            return "SOUND_MIXER_READ_RECMASK";
        case oss::SOUND_MIXER_STEREODEVS:
            return "SOUND_MIXER_READ_STEREODEVS";
        case oss::SOUND_MIXER_CAPS:
            return "SOUND_MIXER_READ_CAPS";
        default:
            return "SOUND_MIXER_READ_RECSRC";
        }
    }
    int readMask(int channel, bool write, int *word)
    {
        const char *name = maskName(channel);
        if (int e = fault(name))
            return log(name, "", e);
        if (write)
            return log(name, "", EINVAL);
        switch (channel) {
        case oss::SOUND_MIXER_DEVMASK:
            *word = int(desc_.devmask);
            break;
        case oss::SOUND_MIXER_RECMASK:
            *word = int(desc_.recmask);
            break;
        case oss::SOUND_MIXER_STEREODEVS:
            *word = int(desc_.stereodevs);
            break;
        case oss::SOUND_MIXER_CAPS:
            *word = desc_.singleSource ? 1 : 0; // SOUND_CAP_EXCL_INPUT
            break;
        default:
            *word = int(recsrc_);
        }
        return log(name, "", 0);
    }
    int writeSource(int *word)
    {
        char value[16];
        // Formatted before *word is overwritten, so the log shows what was asked and not what was
        // applied.
        std::snprintf(value, sizeof value, "0x%x", unsigned(*word));
        if (int e = fault("SOUND_MIXER_WRITE_RECSRC"))
            return log("SOUND_MIXER_WRITE_RECSRC", value, e);
        // Sources that cannot record are dropped without an error; if none is left, the result is
        // 0 and nothing is selected.
        std::uint32_t wanted = std::uint32_t(*word) & desc_.recmask;
        if (desc_.singleSource && wanted) {
            // one source only: a newly named one wins over the current one
            std::uint32_t fresh = wanted & ~recsrc_;
            // When no bit is new, the choice falls among the current ones. The next line keeps the
            // lowest set bit: with 0x80 current and 0x140 written, both bits are new and 0x40 is
            // taken.
            std::uint32_t pick = fresh ? fresh : wanted;
            wanted = pick & (~pick + 1);
        }
        recsrc_ = wanted;
        modified_++;
        *word = int(recsrc_);
        save();
        return log("SOUND_MIXER_WRITE_RECSRC", value, 0);
    }
    // Rounds a percentage to the nearest hardware level and back to a percentage. With 32 levels,
    // 70 gives (70 * 31 + 50) / 100 = 22, then (2200 + 15) / 31 = 71. It needs at least two
    // levels, as steps is the divisor.
    int applied(int percent) const
    {
        percent = std::min(100, std::max(0, percent));
        int steps = desc_.levels - 1;
        int level = (percent * steps + 50) / 100;
        return (level * 100 + steps / 2) / steps;
    }
    int writeVolume(int channel, int *word)
    {
        char args[48];
        std::snprintf(args, sizeof args, "channel=%d value=0x%04x", channel, unsigned(*word));
        if (int e = fault("MIXER_WRITE"))
            return log("MIXER_WRITE", args, e);
        // The low byte is the left side, the next one the right; higher bits are ignored.
        int left = applied(*word & 0xff);
        int right = applied((*word >> 8) & 0xff);
        if (!(desc_.stereodevs & (1u << channel)))
            right = left;
        volumes_[channel] = left | right << 8;
        *word = volumes_[channel];
        modified_++;
        save();
        return log("MIXER_WRITE", args, 0);
    }
    int readVolume(int channel, int *word)
    {
        std::string args = "channel=" + std::to_string(channel);
        if (int e = fault("MIXER_READ"))
            return log("MIXER_READ", args, e);
        *word = volumes_[channel];
        return log("MIXER_READ", args, 0);
    }

    // Writes the whole state as text, one keyword line per value, in the form that load() parses.
    void save()
    {
        std::ostringstream s;
        s << "recsrc " << recsrc_ << "\n";
        for (int i = 0; i < oss::SOUND_MIXER_NRDEVICES; i++)
            s << "volume " << i << " " << volumes_[i] << "\n";
        writeStateFile(statePath(), s.str());
    }
    void load()
    {
        std::istringstream in(readStateFile(statePath()));
        std::string key;
        // Values missing from the text keep what they had in memory. A number that does not parse
        // puts the stream in a failed state and ends the loop.
        while (in >> key) {
            if (key == "recsrc") {
                std::uint32_t v;
                if (in >> v)
                    recsrc_ = v & desc_.recmask;
            } else if (key == "volume") {
                int i, v;
                // Volumes are taken as stored, cut to their two bytes, without passing through
                // applied() again.
                if (in >> i >> v && i >= 0 && i < oss::SOUND_MIXER_NRDEVICES)
                    volumes_[i] = v & 0xffff;
            }
        }
    }

    const MixerDesc desc_;
    std::mutex lock_;
    int opens_ = 0;
    std::uint32_t recsrc_;
    int volumes_[oss::SOUND_MIXER_NRDEVICES];
    // Counts accepted writes, including those that change nothing; SOUND_MIXER_INFO reports it,
    // and it is not stored.
    int modified_ = 0;
};

} // namespace

// The Mixer keeps its own copy of the description, so the caller's may go away afterwards.
std::unique_ptr<Device> makeMixer(const MixerDesc &mixer)
{
    return std::make_unique<Mixer>(mixer);
}

} // namespace emu
