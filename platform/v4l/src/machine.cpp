// The emulated machine's description, request log and fault table.
#include "merovia/emu.h"
#include "merovia/emu_devices.h"
#include "merovia/videodev.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace emu
{
namespace
{

// One key=value pair of a line, with the quotes already taken off the value.
struct Token {
    std::string key, value;
};

// Thrown by the value parsers and parseLine, and caught in parseMachineText, which puts the file
// name and line number in front. The text therefore needs no position of its own.
struct LineError {
    std::string text;
};

// Splits "word key=value key="quoted value" ..." into the word and pairs.
bool splitLine(const std::string &line, std::string *word, std::vector<Token> *tokens,
               std::string *error)
{
    // i only moves forward and is shared with skipBlanks. A carriage return counts as a blank, so
    // files with CR LF line ends read the same. For a blank line the word comes out empty and no
    // pairs follow.
    size_t i = 0, n = line.size();
    auto skipBlanks = [&] {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
    };
    skipBlanks();
    size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        i++;
    *word = line.substr(start, i - start);
    while (true) {
        skipBlanks();
        if (i >= n)
            return true;
        size_t keyStart = i;
        while (i < n && line[i] != '=' && line[i] != ' ' && line[i] != '\t')
            i++;
        // A key must touch its equals sign: "name = x" stops here with "name" in the message,
        // because the blank ends the key.
        if (i >= n || line[i] != '=') {
            *error = "expected key=value, found '" + line.substr(keyStart, i - keyStart) + "'";
            return false;
        }
        Token t;
        t.key = line.substr(keyStart, i - keyStart);
        i++;
        if (i < n && line[i] == '"') {
            i++;
            // Quotes let a value hold blanks. There is no escape, so the next quote always ends
            // the value and a value cannot contain one.
            size_t close = line.find('"', i);
            if (close == std::string::npos) {
                *error = "unterminated quote after " + t.key + "=";
                return false;
            }
            t.value = line.substr(i, close - i);
            i = close + 1;
        } else {
            size_t valueStart = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                i++;
            t.value = line.substr(valueStart, i - valueStart);
        }
        tokens->push_back(t);
    }
}

// Reads a whole value as a number from 0 to max. Base 0 takes the C prefixes, so 0x10 is 16 and
// 010 is 8. The callers' casts to int rely on max being small enough.
unsigned long number(const Token &t, unsigned long max)
{
    if (t.value.empty())
        throw LineError{"empty number for " + t.key};
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    unsigned long v = std::strtoul(t.value.c_str(), &end, 0);
    // A leading minus needs its own test, as strtoul accepts it and wraps the value to a large
    // positive one. *end catches trailing text such as "12k".
    if (errno || *end || t.value[0] == '-')
        throw LineError{"'" + t.value + "' is no number for " + t.key};
    if (v > max)
        throw LineError{t.key + "=" + t.value + " is above " + std::to_string(max)};
    return v;
}

void size(const Token &t, int *w, int *h)
{
    // tail detects trailing text: "640x480" fills two fields and passes, "640x480p" fills three
    // and is refused. Zero passes here; the card line checks for it once all its keys are read.
    unsigned a, b;
    char tail;
    if (std::sscanf(t.value.c_str(), "%ux%u%c", &a, &b, &tail) != 2 || a > 4096 || b > 4096)
        throw LineError{"'" + t.value + "' is no size WIDTHxHEIGHT up to 4096 for " + t.key};
    *w = int(a);
    *h = int(b);
}

// A comma list of names from the table, or of numbers below 32 (masks).
std::uint32_t flags(const Token &t, const std::map<std::string, std::uint32_t> &names)
{
    // Empty items are skipped, so an empty value gives 0, a way to state that no flag is set.
    std::uint32_t result = 0;
    std::stringstream in(t.value);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (item.empty())
            continue;
        auto it = names.find(item);
        if (it != names.end()) {
            result |= it->second;
            continue;
        }
        // An empty table selects bit numbers: "0,4" gives 1 | 16 = 17. The limit of 31 keeps the
        // shift within the 32 bits of the result.
        if (names.empty()) {
            Token bit{t.key, item};
            result |= 1u << number(bit, 31);
            continue;
        }
        throw LineError{"unknown flag '" + item + "' for " + t.key};
    }
    return result;
}

const std::map<std::string, std::uint32_t> kCardTypes = {
    {"capture", v4l1::VID_TYPE_CAPTURE},       {"tuner", v4l1::VID_TYPE_TUNER},
    {"teletext", v4l1::VID_TYPE_TELETEXT},     {"overlay", v4l1::VID_TYPE_OVERLAY},
    {"chromakey", v4l1::VID_TYPE_CHROMAKEY},   {"clipping", v4l1::VID_TYPE_CLIPPING},
    {"frameram", v4l1::VID_TYPE_FRAMERAM},     {"scales", v4l1::VID_TYPE_SCALES},
    {"monochrome", v4l1::VID_TYPE_MONOCHROME}, {"subcapture", v4l1::VID_TYPE_SUBCAPTURE},
};
const std::map<std::string, std::uint32_t> kInputFlags = {{"tuner", v4l1::VIDEO_VC_TUNER},
                                                          {"audio", v4l1::VIDEO_VC_AUDIO}};
const std::map<std::string, std::uint32_t> kInputTypes = {{"tv", v4l1::VIDEO_TYPE_TV},
                                                          {"camera", v4l1::VIDEO_TYPE_CAMERA}};
// Values to choose one from with oneOf, not bits: 0 is a real choice here, and joining them with
// flags would mix them up.
const std::map<std::string, std::uint32_t> kNorms = {
    {"pal", 0}, {"ntsc", 1}, {"secam", 2}, {"auto", 3}};
const std::map<std::string, std::uint32_t> kTunerFlags = {
    {"pal", v4l1::VIDEO_TUNER_PAL},     {"ntsc", v4l1::VIDEO_TUNER_NTSC},
    {"secam", v4l1::VIDEO_TUNER_SECAM}, {"low", v4l1::VIDEO_TUNER_LOW},
    {"norm", v4l1::VIDEO_TUNER_NORM},
};
const std::map<std::string, std::uint32_t> kAudioFlags = {
    {"mutable", v4l1::VIDEO_AUDIO_MUTABLE}, {"volume", v4l1::VIDEO_AUDIO_VOLUME},
    {"bass", v4l1::VIDEO_AUDIO_BASS},       {"treble", v4l1::VIDEO_AUDIO_TREBLE},
    {"balance", v4l1::VIDEO_AUDIO_BALANCE},
};
// Passed to flags to make it read bit numbers, as the mixer masks do.
const std::map<std::string, std::uint32_t> kNoNames;

// Exactly one name from the table. Unlike flags it takes no comma list, and an empty value is an
// error.
std::uint32_t oneOf(const Token &t, const std::map<std::string, std::uint32_t> &names)
{
    auto it = names.find(t.value);
    if (it == names.end())
        throw LineError{"unknown value '" + t.value + "' for " + t.key};
    return it->second;
}

// Refuses a value that is too long instead of cutting it. The length is counted in bytes.
std::string text(const Token &t, size_t max)
{
    if (t.value.size() > max)
        throw LineError{t.key + " is longer than " + std::to_string(max) + " characters"};
    return t.value;
}

bool boolean(const Token &t)
{
    if (t.value == "1" || t.value == "yes")
        return true;
    if (t.value == "0" || t.value == "no")
        return false;
    throw LineError{"'" + t.value + "' is no yes or no for " + t.key};
}

// Paths must be absolute. statePathOf relies on this when it drops the first character as the
// slash.
std::string devicePath(const Token &t)
{
    if (t.value.empty() || t.value[0] != '/')
        throw LineError{"device path '" + t.value + "' is not absolute"};
    return text(t, 200);
}

void needPath(const std::string &path, const std::string &word)
{
    if (path.empty())
        throw LineError{word + " without path="};
}

// Gives "." for a bare file name. For a file directly under the root it gives an empty string, so
// that adding "/" and a name still makes an absolute path.
std::string folderOf(const std::string &file)
{
    auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Adds one line's content to the machine, or throws LineError. The machine may be left half
// changed by a throw, which does no harm because parseMachineText then returns no machine at all.
void parseLine(Machine &m, const std::string &word, const std::vector<Token> &tokens)
{
    auto unknown = [&](const Token &t) {
        return LineError{"unknown key '" + t.key + "' for " + word};
    };
    // Inputs, tuners, audio entries and stations belong to the last card read, so their lines must
    // follow their card and come before the next one. The reference is good only until another
    // card is added, as the vector may move its elements.
    auto card = [&]() -> CardDesc & {
        if (m.cards.empty())
            throw LineError{word + " before any card"};
        return m.cards.back();
    };
    if (word == "card") {
        if (int(m.cards.size()) >= kMaxCards)
            throw LineError{"more than " + std::to_string(kMaxCards) + " cards"};
        CardDesc c;
        for (auto &t : tokens) {
            if (t.key == "path")
                c.path = devicePath(t);
            else if (t.key == "name")
                c.name = text(t, 31);
            else if (t.key == "type")
                c.type = int(flags(t, kCardTypes));
            else if (t.key == "min")
                size(t, &c.minWidth, &c.minHeight);
            else if (t.key == "max")
                size(t, &c.maxWidth, &c.maxHeight);
            else if (t.key == "fbbase")
                c.frameBufferBase = number(t, 0xfffff000ul);
            else if (t.key == "seed")
                c.seed = std::uint32_t(number(t, 0xffffffffu));
            else if (t.key == "falloff")
                c.falloff = int(number(t, 100000));
            else
                throw unknown(t);
        }
        needPath(c.path, word);
        // Checked after the loop and not per key, so that min= and max= may come in either order
        // and a single one is compared with the other's default.
        if (c.minWidth > c.maxWidth || c.minHeight > c.maxHeight || c.minWidth == 0 ||
            c.minHeight == 0)
            throw LineError{"card sizes need 0 < min <= max"};
        if (c.falloff == 0)
            throw LineError{"falloff must be above 0"};
        m.cards.push_back(c);
    } else if (word == "input") {
        CardDesc &c = card();
        if (int(c.inputs.size()) >= kMaxInputs)
            throw LineError{"more than " + std::to_string(kMaxInputs) + " inputs"};
        InputDesc in;
        for (auto &t : tokens) {
            if (t.key == "name")
                in.name = text(t, 31);
            else if (t.key == "tuners")
                in.tuners = int(number(t, 8));
            else if (t.key == "flags")
                in.flags = flags(t, kInputFlags);
            else if (t.key == "type")
                in.type = int(oneOf(t, kInputTypes));
            else if (t.key == "norm")
                in.norm = int(oneOf(t, kNorms));
            else
                throw unknown(t);
        }
        c.inputs.push_back(in);
    } else if (word == "tuner") {
        CardDesc &c = card();
        // A card holds its tuner in its own fields, not in a list, so a second line would
        // overwrite the first.
        if (c.hasTuner)
            throw LineError{"a second tuner for one card"};
        c.hasTuner = true;
        for (auto &t : tokens) {
            if (t.key == "name")
                c.tunerName = text(t, 31);
            else if (t.key == "low")
                c.tunerLow = number(t, 0xfffffffful);
            else if (t.key == "high")
                c.tunerHigh = number(t, 0xfffffffful);
            else if (t.key == "flags")
                c.tunerFlags = flags(t, kTunerFlags);
            else
                throw unknown(t);
        }
        if (c.tunerLow > c.tunerHigh)
            throw LineError{"tuner low above high"};
    } else if (word == "audio") {
        CardDesc &c = card();
        if (int(c.audios.size()) >= kMaxAudios)
            throw LineError{"more than " + std::to_string(kMaxAudios) + " audio entries"};
        AudioDesc a;
        for (auto &t : tokens) {
            if (t.key == "name")
                a.name = text(t, 15);
            else if (t.key == "flags")
                a.flags = flags(t, kAudioFlags);
            else if (t.key == "volume")
                a.volume = int(number(t, 65535));
            else
                throw unknown(t);
        }
        c.audios.push_back(a);
    } else if (word == "station") {
        CardDesc &c = card();
        if (int(c.stations.size()) >= kMaxStations)
            throw LineError{"more than " + std::to_string(kMaxStations) + " stations"};
        StationDesc s;
        // A separate flag, because freq=0 is accepted as a given frequency and so zero cannot
        // stand for a missing one.
        bool haveFrequency = false;
        for (auto &t : tokens) {
            if (t.key == "freq") {
                s.frequency = number(t, 0xfffffffful);
                haveFrequency = true;
            } else if (t.key == "number") {
                s.number = int(number(t, 999));
            } else if (t.key == "name") {
                s.name = text(t, 31);
            } else if (t.key == "stereo") {
                s.stereo = boolean(t);
            } else if (t.key == "plateau") {
                s.plateau = int(number(t, 100000));
            } else if (t.key == "tone") {
                s.toneHz = int(number(t, 20000));
            } else {
                throw unknown(t);
            }
        }
        if (!haveFrequency)
            throw LineError{"station without freq="};
        c.stations.push_back(s);
    } else if (word == "mixer") {
        if (int(m.mixers.size()) >= kMaxMixers)
            throw LineError{"more than " + std::to_string(kMaxMixers) + " mixers"};
        MixerDesc x;
        for (auto &t : tokens) {
            if (t.key == "path")
                x.path = devicePath(t);
            else if (t.key == "id")
                x.id = text(t, 15);
            else if (t.key == "name")
                x.name = text(t, 31);
            else if (t.key == "devmask")
                x.devmask = flags(t, kNoNames);
            else if (t.key == "recmask")
                x.recmask = flags(t, kNoNames);
            else if (t.key == "stereo")
                x.stereodevs = flags(t, kNoNames);
            else if (t.key == "recsrc")
                x.recsrc = flags(t, kNoNames);
            else if (t.key == "sources")
                x.singleSource = oneOf(t, {{"single", 1}, {"several", 0}}) == 1;
            else if (t.key == "levels")
                x.levels = int(number(t, 256));
            else if (t.key == "volume")
                x.initialVolume = int(number(t, 100));
            else
                throw unknown(t);
        }
        needPath(x.path, word);
        if (x.levels < 2)
            throw LineError{"a mixer needs at least 2 levels"};
        m.mixers.push_back(x);
    } else if (word == "dsp") {
        DspDesc d;
        for (auto &t : tokens) {
            if (t.key == "path") {
                d.path = devicePath(t);
            } else if (t.key == "formats") {
                // The bits are local to this line: "u8,s16le" gives 3, which sets both fields, and
                // an empty list clears both.
                std::uint32_t f = flags(t, {{"u8", 1}, {"s16le", 2}});
                d.u8 = f & 1;
                d.s16le = f & 2;
            } else if (t.key == "block") {
                d.block = int(number(t, 65536));
            } else {
                throw unknown(t);
            }
        }
        needPath(d.path, word);
        if (d.block < 16)
            throw LineError{"a dsp block needs at least 16 bytes"};
        m.dsps.push_back(d);
    } else if (word == "dga") {
        DgaDesc d;
        for (auto &t : tokens) {
            if (t.key == "base")
                d.base = number(t, 0xfffffffful);
            else if (t.key == "width")
                d.width = int(number(t, 65535));
            else if (t.key == "bank")
                d.bankSize = int(number(t, 0x7fffffff));
            else if (t.key == "ram")
                d.ramSize = int(number(t, 0x7fffffff));
            else if (t.key == "direct")
                d.direct = boolean(t);
            else
                throw unknown(t);
        }
        // The screen extensions hold one description each. A repeated dga, xinerama, xv or vidmode
        // line replaces the earlier one whole; keys of the two lines are not merged.
        m.dga = d;
    } else if (word == "xinerama") {
        XineramaDesc x;
        for (auto &t : tokens) {
            if (t.key == "active") {
                x.active = boolean(t);
            } else if (t.key == "screens") {
                // x,y,width,height;x,y,width,height...
                std::stringstream in(t.value);
                std::string head;
                // "0,0,1024,768;1024,0,1280,1024" gives two screens side by side. A semicolon at
                // the very end is accepted, since getline then finds no further item, but an empty
                // item between two semicolons is refused.
                while (std::getline(in, head, ';')) {
                    XineramaDesc::Head h;
                    char tail;
                    // The upper limit of 32767 is the largest short, the type of the fields in
                    // xext::XineramaScreen.
                    if (std::sscanf(head.c_str(), "%d,%d,%d,%d%c", &h.x, &h.y, &h.width, &h.height,
                                    &tail) != 4 ||
                        h.x < 0 || h.y < 0 || h.width <= 0 || h.height <= 0 || h.x > 32767 ||
                        h.y > 32767 || h.width > 32767 || h.height > 32767)
                        throw LineError{"'" + head + "' is no screen x,y,width,height"};
                    if (x.screens.size() >= 16)
                        throw LineError{"more than 16 Xinerama screens"};
                    x.screens.push_back(h);
                }
            } else {
                throw unknown(t);
            }
        }
        m.xinerama = x;
    } else if (word == "xv") {
        XvDesc x;
        for (auto &t : tokens) {
            if (t.key == "type") {
                if (t.value != "video" && t.value != "image")
                    throw LineError{"'" + t.value + "' is no adaptor type video or image"};
                x.video = t.value == "video";
            } else if (t.key == "name") {
                if (t.value.empty() || t.value.size() > 31)
                    throw LineError{"adaptor name of 1 to 31 characters"};
                x.name = t.value;
            } else {
                throw unknown(t);
            }
        }
        m.xv = x;
    } else if (word == "vidmode") {
        VidModeDesc v;
        for (auto &t : tokens) {
            unsigned major, minor;
            char tail;
            if (t.key == "modes") {
                size_t at = 0;
                // The test is <= so that an empty last piece is still examined. For
                // "640x480,800x600" at goes from 0 to 8 and the loop ends by the break. For
                // "640x480," at is 8, the length, and the empty piece is refused.
                while (at <= t.value.size()) {
                    size_t end = t.value.find(',', at);
                    std::string mode =
                        t.value.substr(at, end == std::string::npos ? end : end - at);
                    unsigned w, h;
                    if (std::sscanf(mode.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w == 0 ||
                        h == 0 || w > 32767 || h > 32767)
                        throw LineError{"'" + mode + "' is no mode WIDTHxHEIGHT"};
                    if (v.modes.size() >= 32)
                        throw LineError{"more than 32 modes"};
                    v.modes.push_back({int(w), int(h)});
                    if (end == std::string::npos)
                        break;
                    at = end + 1;
                }
                // Only version= may reach the code below the unknown-key test.
                continue;
            }
            if (t.key != "version")
                throw unknown(t);
            if (std::sscanf(t.value.c_str(), "%u.%u%c", &major, &minor, &tail) != 2 || major > 99 ||
                minor > 99)
                throw LineError{"'" + t.value + "' is no version MAJOR.MINOR"};
            v.major = int(major);
            v.minor = int(minor);
        }
        m.vidMode = v;
    } else if (word == "state") {
        for (auto &t : tokens) {
            if (t.key != "dir")
                throw unknown(t);
            if (t.value.empty())
                throw LineError{"empty state folder"};
            // A relative folder is taken from where the description lies, not from the working
            // directory: dir=st in /etc/m.conf gives /etc/st.
            m.stateDir = t.value[0] == '/' ? t.value : folderOf(m.file) + "/" + t.value;
        }
    } else if (word == "fault") {
        if (int(m.faults.size()) >= kMaxFaults)
            throw LineError{"more than " + std::to_string(kMaxFaults) + " faults"};
        FaultDesc f;
        for (auto &t : tokens) {
            if (t.key == "device") {
                f.device = devicePath(t);
            } else if (t.key == "request") {
                f.request = text(t, 40);
            } else if (t.key == "nth") {
                f.nth = int(number(t, 1000000));
            } else if (t.key == "errno") {
                // 0 means the name is not in the table; a fault with error 0 would also be
                // indistinguishable from no fault in Device::fault.
                f.error = errnoFromName(t.value);
                if (!f.error)
                    throw LineError{"unknown errno '" + t.value + "'"};
            } else {
                throw unknown(t);
            }
        }
        if (f.request.empty() || !f.error)
            throw LineError{"fault needs request= and errno="};
        m.faults.push_back(f);
    } else {
        throw LineError{"unknown line '" + word + "'"};
    }
}

} // namespace

// Parses a description already in memory. The name goes into messages and is the base for the
// state folder, so it should be the file's path. The first error ends the parse with "name:line:
// problem" in *error and an empty result.
std::optional<Machine> parseMachineText(const std::string &content, const std::string &name,
                                        std::string *error)
{
    Machine m;
    m.file = name;
    // The default, set before the lines are read so that a state line can replace it.
    m.stateDir = name + ".state";
    std::stringstream in(content);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the messages agree with an
        // editor's line numbers.
        lineNumber++;
        auto hash = line.find('#');
        // A hash starts a comment only when no quote comes before it, so name="a#b" keeps its
        // hash. Without any quote find gives npos, which is above every position.
        if (hash != std::string::npos && line.find('"') > hash)
            line.erase(hash);
        std::string word, problem;
        std::vector<Token> tokens;
        if (!splitLine(line, &word, &tokens, &problem)) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + problem;
            return std::nullopt;
        }
        if (word.empty())
            continue;
        try {
            parseLine(m, word, tokens);
        } catch (const LineError &e) {
            *error = name + ":" + std::to_string(lineNumber) + ": " + e.text;
            return std::nullopt;
        }
    }
    // Two devices on one path would make the path ambiguous.
    std::vector<std::string> paths;
    for (auto &c : m.cards)
        paths.push_back(c.path);
    for (auto &x : m.mixers)
        paths.push_back(x.path);
    for (auto &d : m.dsps)
        paths.push_back(d.path);
    for (size_t i = 0; i < paths.size(); i++)
        for (size_t j = i + 1; j < paths.size(); j++)
            if (paths[i] == paths[j]) {
                *error = name + ": two devices on " + paths[i];
                return std::nullopt;
            }
    return m;
}

std::optional<Machine> parseMachine(const std::string &file, std::string *error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::stringstream content;
    content << in.rdbuf();
    return parseMachineText(content.str(), file, error);
}

// ---- request log and faults ----

namespace
{

// What the devices were asked and which requests are to fail. One lock covers it all, and openLog
// and append expect the caller to hold it. decide resets it while holding the emulation lock, so
// code under this lock must not call into devio, or two threads could wait for each other.
struct Journal {
    std::mutex lock;
    std::vector<Request> requests;
    std::vector<FaultDesc> faults;
    std::map<std::string, int> seen; // device + request -> count
    std::string stateDir;            // empty: devices are the system's
    // The path last handled by openLog, kept even when the open failed. A log that cannot be
    // opened is thus tried once, not at every request.
    std::string logFile;
    int logFd = -1;
};

Journal &journal()
{
    static Journal *j = new Journal; // lives to the end, past static destructors
    return *j;
}

void openLog(Journal &j)
{
    std::string file = j.stateDir.empty() ? std::string() : j.stateDir + "/requests.log";
    // Nothing to do while the path is unchanged. With no state folder both names are empty, so
    // logFd stays -1 and requests are kept in memory only.
    if (file == j.logFile)
        return;
    if (j.logFd >= 0)
        ::close(j.logFd);
    j.logFd = -1;
    j.logFile = file;
    if (!file.empty()) {
        ::mkdir(j.stateDir.c_str(), 0755);
        j.logFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

void append(Journal &j, const Request &r)
{
    j.requests.push_back(r);
    // Opened late, at the first entry, so a machine that gets no requests leaves no log file or
    // folder.
    openLog(j);
    if (j.logFd < 0)
        return;
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", r.time);
    std::string line = std::string(time) + " " + r.device + " " + r.name + " " + r.args + " -> " +
                       (r.error ? errnoName(r.error) : std::string("0")) + "\n";
    // One write per line on a descriptor opened with O_APPEND puts each entry at the end of the
    // file. Nothing is buffered, so entries written before a crash are kept. The log is an aid,
    // and a failed write does not fail the request.
    ssize_t ignored = ::write(j.logFd, line.data(), line.size());
    (void)ignored;
}

} // namespace

// Seconds on the monotonic clock, which does not jump when the system time is set. Use it for
// differences and order, not as a time of day.
double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::vector<Request> requests()
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    return j.requests;
}

void clearRequests()
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    j.requests.clear();
}

// Puts a remark between the requests in the same log. The device is "-" and the error 0, so its
// line ends in "-> 0".
void note(const std::string &text)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    append(j, Request{now(), "-", "note", text, 0});
}

void injectFault(const std::string &device, const std::string &request, int nth, int error)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    FaultDesc f{device, request, nth, error};
    // Moves nth to the journal's absolute count: after 3 such requests, nth 2 becomes 5 and the
    // second one from now fails. With an empty device the key is " request", the one under which
    // Device::fault counts over all devices. An nth of 0 stays 0 and matches every time.
    if (nth > 0) // counted from now; an empty device counts over all devices
        f.nth = nth + j.seen[device + " " + request];
    j.faults.push_back(f);
}

void clearFaults()
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    // The counts in seen stay, so a fault injected later is still placed correctly from its own
    // start.
    j.faults.clear();
}

// Starts afresh for a machine, or for none when m is null. The faults and the folder are copied,
// so the machine need not outlive the call.
void resetJournal(const Machine *m)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    j.requests.clear();
    j.seen.clear();
    j.faults = m ? m->faults : std::vector<FaultDesc>();
    j.stateDir = m ? m->stateDir : std::string();
    if (j.logFd >= 0)
        ::close(j.logFd);
    // With both log fields cleared, the next entry opens the log of the new folder, even if its
    // path is the same as before.
    j.logFd = -1;
    j.logFile.clear();
}

// Counts one request and returns the errno it should fail with, or 0. It must be called once per
// request, since every call moves the counts that nth refers to.
int Device::fault(const char *request)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    // Both counts rise before any fault is looked at, so they stay right whether or not a fault
    // matches. If /dev/a and then /dev/b get the same request first, /dev/b's is number 1 on its
    // device and number 2 anywhere.
    int onDevice = ++j.seen[path_ + " " + request];
    int anywhere = ++j.seen[std::string(" ") + request];
    for (auto &f : j.faults) {
        if (f.request != request)
            continue;
        int count = f.device.empty() ? anywhere : (f.device == path_ ? onDevice : -1);
        if (count < 0)
            continue;
        // The first match in the table wins: the description's faults come before injected ones.
        if (f.nth == 0 || f.nth == count)
            return f.error;
    }
    return 0;
}

// Returns the negated error so that a device can log and return in one statement, in the form that
// devio's answer expects.
int Device::log(const char *request, const std::string &args, int error)
{
    Journal &j = journal();
    std::lock_guard<std::mutex> g(j.lock);
    append(j, Request{now(), path_, request, args, error});
    return -error;
}

std::string Device::statePath() const
{
    return statePathOf(path_);
}

// Names a device's state file after its path: /dev/video0 becomes dev_video0.state in the state
// folder. Without a state folder the file goes to the working directory.
std::string statePathOf(const std::string &devicePath)
{
    std::string dir;
    {
        Journal &j = journal();
        std::lock_guard<std::mutex> g(j.lock);
        // Copied in a scope of its own, so the journal is locked no longer than the copy takes.
        dir = j.stateDir.empty() ? std::string(".") : j.stateDir;
    }
    std::string name = devicePath.substr(devicePath.empty() ? 0 : 1);
    for (auto &ch : name)
        if (ch == '/')
            ch = '_';
    return dir + "/" + name + ".state";
}

// Replaces a state file in one step. The content goes to a temporary file in the same folder, and
// rename then puts it in place, so a reader sees the old content or the new, never a part. The
// process number keeps two processes from sharing a temporary file.
bool writeStateFile(const std::string &path, const std::string &content)
{
    auto slash = path.rfind('/');
    // The result is ignored: the folder usually exists, and if it cannot be made the open below
    // fails. Only the last folder of the path is created, not its parents.
    if (slash != std::string::npos)
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    std::string temporary = path + ".new." + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, and the old file then stays as it was.
    bool ok = ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    // close stands first in the expression so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

// A missing file and an empty one both give an empty string, so a device without saved state needs
// no special case.
std::string readStateFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    if (in)
        content << in.rdbuf();
    return content.str();
}

// The answers of a device that does not override these calls: it cannot be mapped or read. devio
// hands the errors on through errno.
void *Device::mmap(std::size_t, int, off_t, int *error)
{
    *error = ENODEV;
    return nullptr;
}

int Device::munmap(void *, std::size_t)
{
    return -EINVAL;
}

ssize_t Device::read(void *, std::size_t)
{
    return -EINVAL;
}

namespace
{
// Serves both directions, so a name added here is at once written in the log and accepted by
// errno= in a fault line.
const std::pair<int, const char *> kErrnoNames[] = {
    {EPERM, "EPERM"},   {ENOENT, "ENOENT"}, {EIO, "EIO"},       {ENXIO, "ENXIO"},
    {EBADF, "EBADF"},   {EAGAIN, "EAGAIN"}, {ENOMEM, "ENOMEM"}, {EACCES, "EACCES"},
    {EFAULT, "EFAULT"}, {EBUSY, "EBUSY"},   {ENODEV, "ENODEV"}, {EINVAL, "EINVAL"},
    {ENOTTY, "ENOTTY"}, {ENOSPC, "ENOSPC"}, {EINTR, "EINTR"},   {ERANGE, "ERANGE"},
};
}

std::string errnoName(int error)
{
    for (auto &e : kErrnoNames)
        if (e.first == error)
            return e.second;
    // An error outside the table is logged as its number. errnoFromName does not read numbers
    // back.
    return std::to_string(error);
}

int errnoFromName(const std::string &name)
{
    for (auto &e : kErrnoNames)
        if (name == e.second)
            return e.first;
    return 0;
}

} // namespace emu
