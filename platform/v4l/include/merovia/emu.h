// The emulated machine behind devio: its description (the file that
// MEROVIA_MACHINE names, format in README.md), the request log, fault
// injection and the state folder where device registers persist between
// processes.  The devices themselves (TV card, mixers, dsp) derive from
// emu::Device; devio owns them, one per path and process.
//
// Callers: devio and the emulated devices; tests and tunerprep use the
// log, fault and description functions.  Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace emu
{

constexpr const char *kMachineVariable = "MEROVIA_MACHINE";

// Bounds of a description: a machine with more is refused.
constexpr int kMaxCards = 4;
constexpr int kMaxInputs = 16;
constexpr int kMaxAudios = 16;
constexpr int kMaxStations = 256;
constexpr int kMaxMixers = 8;
constexpr int kMaxFaults = 64;

struct InputDesc {
    std::string name;
    int tuners = 0;
    std::uint32_t flags = 0; // VIDEO_VC_*
    int type = 1;            // VIDEO_TYPE_*
    int norm = 0;
};

struct AudioDesc {
    std::string name;
    std::uint32_t flags = 0; // VIDEO_AUDIO_* (MUTE is the state)
    int volume = 65535;
};

struct StationDesc {
    unsigned long frequency = 0; // 1/16 MHz
    int number = 0;              // the channel number the picture shows
    std::string name;
    bool stereo = false;
    int plateau = 0; // units either side held at full signal
    int toneHz = 0;  // 0: 200 + 100 x number
};

struct CardDesc {
    std::string path;
    std::string name;
    int type = 0; // VID_TYPE_*
    int minWidth = 48, minHeight = 32, maxWidth = 768, maxHeight = 576;
    std::vector<InputDesc> inputs;
    std::vector<AudioDesc> audios;
    bool hasTuner = false;
    std::string tunerName;
    unsigned long tunerLow = 0, tunerHigh = 0;
    std::uint32_t tunerFlags = 0; // VIDEO_TUNER_*
    std::vector<StationDesc> stations;
    int falloff = 16;              // units from a station's plateau to no signal
    unsigned long frameBufferBase; // where the machine's graphics memory starts
    std::uint32_t seed = 1;        // of the noise between stations
    CardDesc() : frameBufferBase(0xd8000000ul) {}
};

struct MixerDesc {
    std::string path;
    std::string id;
    std::string name;
    std::uint32_t devmask = 0, recmask = 0, stereodevs = 0, recsrc = 0;
    bool singleSource = true; // the driver keeps one recording source only
    int levels = 32;          // volume steps the hardware has
    int initialVolume = 75;
};

struct DspDesc {
    std::string path;
    bool u8 = true, s16le = true;
    int block = 4096; // bytes a read hands out at most
};

// An emulated XFree86-DGA answer (no such line: the X server's own).
struct DgaDesc {
    bool direct = true;
    unsigned long base = 0;
    int width = 0; // line width in pixels
    int bankSize = 0, ramSize = 0;
};

// An emulated Xinerama answer: the monitors, each x, y, width, height.
struct XineramaDesc {
    bool active = true;
    struct Head {
        int x, y, width, height;
    };
    std::vector<Head> screens;
};

// An emulated XFree86-VidModeExtension: its version and the display's mode
// lines (the first is the mode in use); viewports start at 0, 0.
struct VidModeDesc {
    int major = 2, minor = 2;
    struct Mode {
        int width, height;
    };
    std::vector<Mode> modes;
};

// An emulated XVideo adaptor of the default screen, backed by the first
// card's stations: "video" is an input-and-video adaptor, "image" an
// image-only one.
struct XvDesc {
    bool video = true;
    std::string name = "Emulated video";
};

struct FaultDesc {
    std::string device; // empty: any device
    std::string request;
    int nth = 0; // 1: the first such request; 0: every one
    int error = 0;
};

struct Machine {
    std::string file;     // the description
    std::string stateDir; // registers persist here
    std::vector<CardDesc> cards;
    std::vector<MixerDesc> mixers;
    std::vector<DspDesc> dsps;
    std::optional<DgaDesc> dga;
    std::optional<XineramaDesc> xinerama;
    std::optional<VidModeDesc> vidMode;
    std::optional<XvDesc> xv;
    std::vector<FaultDesc> faults;
};

// Reads a description; on a fault, *error names the line ("FILE:LINE: ...")
// and the result is empty.
std::optional<Machine> parseMachine(const std::string &file, std::string *error);
std::optional<Machine> parseMachineText(const std::string &text, const std::string &name,
                                        std::string *error);

// The machine of this process (MEROVIA_MACHINE), or null when devices are
// the system's.  A broken description is reported on standard error with
// its line and ends the process with status 2.
const Machine *machine();

// Drops every emulated device and rereads MEROVIA_MACHINE (for tests).
void restart();

struct Request {
    double time = 0; // seconds on the monotonic clock
    std::string device;
    std::string name;
    std::string args;
    int error = 0; // errno of the answer, 0 for success
};

// The requests of this process, oldest first.  Every request is also
// appended to "requests.log" in the state folder, one line each:
//   <time> <device> <name> <args> -> <0 or errno name>
std::vector<Request> requests();
void clearRequests();
// A line of a tool in the log (device "-", request "note").
void note(const std::string &text);

// The nth request (1 = the next) of that name on that device fails with
// error; nth 0 makes every one fail.  An empty device matches any.
void injectFault(const std::string &device, const std::string &request, int nth, int error);
void clearFaults();

// Seconds on the clock of the log.
double now();

// Base of the emulated devices; results are like the kernel's: >= 0, or
// -errno.  The device calls begin() before and end() after each request.
class Device
{
  public:
    explicit Device(std::string path) : path_(std::move(path)) {}
    virtual ~Device() = default;
    const std::string &path() const { return path_; }

    virtual int open(int flags) = 0;
    virtual void close() {}
    virtual int ioctl(unsigned long request, void *arg) = 0;
    virtual void *mmap(std::size_t length, int prot, off_t offset, int *error);
    virtual int munmap(void *address, std::size_t length);
    virtual ssize_t read(void *buffer, std::size_t count);

  protected:
    // An injected fault for this request (its errno), else 0.
    int fault(const char *request);
    // Records the request with its arguments and answer; returns -error.
    int log(const char *request, const std::string &args, int error);
    // The file of this device in the state folder.
    std::string statePath() const;

  private:
    std::string path_;
};

std::string errnoName(int error);
int errnoFromName(const std::string &name); // 0 when unknown

} // namespace emu
