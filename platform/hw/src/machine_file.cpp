// The machine file: a text list of the PC's PCI functions.
//
//   # comment
//   ram 64M
//   function 00:1f.6 8086:2446 class 0x070300 name "82801BA AC'97 Modem"
//     subsystem 8086:4d44
//     revision 2
//     bar 0 io 256 [at 0xe800]
//     irq 11 [pin A]
//     config 0x40 dword 0x00000401 [mask 0xffffffff] [w1c 0x0]
//     model NAME [key=value ...]
//   include OTHER.machine
//   isapnp RWB1688 serial 1 model dt0197h [key=value ...]   (hw/isapnp.h)
//     resources 0x0a 0x10 0x10 ...
//
// Indented lines belong to the function above them.  Base addresses left
// out are given as a BIOS would (ports from 0xe000, memory from 0xf4000000),
// interrupt lines are shared when two functions name the same one.
#include "hw/isapnp.h"
#include "hw/pc.h"

#include <fstream>
#include <sstream>

namespace hw
{

namespace
{

// Turns a line-based text description into the PCI functions, ISA PnP cards and device models of a
// PC. Each line is split into words; an unindented line opens a new item or sets a global value,
// and indented lines change the item opened last. Models come from a registry of factories by
// name, so a factory must be registered before a text that names it is loaded. Parsing stops at
// the first error, reported with origin and line number. Devices are made ready only after the
// outermost text has been read.
std::map<std::string, DeviceFactory> &models()
{
    // A function-local static is created on first use, so registration works even from another
    // file's static initializers.
    static std::map<std::string, DeviceFactory> m;
    return m;
}

bool number(const std::string &s, uint64_t &v)
{
    if (s.empty())
        return false;
    size_t used = 0;
    try {
        // Base 0 takes the prefix into account: 0x10 is 16, but 010 is octal 8. stoull throws when
        // there are no digits or the value is too large.
        v = std::stoull(s, &used, 0);
    } catch (...) {
        return false;
    }
    // Refuses trailing characters, so "12x" is not read as 12.
    return used == s.size();
}

bool size_value(std::string s, uint64_t &v)
{
    uint64_t scale = 1;
    if (!s.empty() && (s.back() == 'K' || s.back() == 'M')) {
        // The suffix is binary: 64M becomes 64 * 1048576 = 67108864. Without a suffix the value is
        // in bytes.
        scale = s.back() == 'K' ? 1024 : 1024 * 1024;
        s.pop_back();
    }
    if (!number(s, v))
        return false;
    v *= scale;
    return true;
}

bool id_pair(const std::string &s, uint16_t &a, uint16_t &b)
{
    size_t colon = s.find(':');
    uint64_t x, y;
    // The parts are hexadecimal without a prefix, so one is added. An empty part fails too: of
    // "0x" alone only the 0 is consumed, which number() refuses.
    if (colon == std::string::npos || !number("0x" + s.substr(0, colon), x) ||
        !number("0x" + s.substr(colon + 1), y) || x > 0xFFFF || y > 0xFFFF)
        return false;
    a = uint16_t(x);
    b = uint16_t(y);
    return true;
}

bool slot(const std::string &s, unsigned &bus, unsigned &dev, unsigned &fn)
{
    unsigned b, d, f;
    char c1, c2;
    std::istringstream in(s);
    in >> std::hex >> b >> c1 >> d >> c2 >> f;
    // The ranges are those of PCI: 256 buses, 32 devices, 8 functions. eof() rejects text after
    // the function digit. The outputs are written only once everything has passed.
    if (!in || c1 != ':' || c2 != '.' || b > 255 || d > 31 || f > 7 || !in.eof())
        return false;
    bus = b;
    dev = d;
    fn = f;
    return true;
}

// Words of a line; a double-quoted text is one word.
bool split(const std::string &line, std::vector<std::string> &words)
{
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // Starts a comment only where a word could begin; a # inside a word belongs to it.
        if (line[i] == '#')
            break;
        std::string w;
        // Quotes count only at the start of a word, and there is no escape. key="a b" therefore
        // becomes two words, and "" gives one empty word.
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            w = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w += line[i++];
        }
        words.push_back(w);
    }
    return true;
}

} // namespace

void register_model(const std::string &name, DeviceFactory factory)
{
    // Registering a name again replaces the earlier factory.
    models()[name] = std::move(factory);
}

bool Pc::load(const std::string &path, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return load_text(text.str(), path, error);
}

bool Pc::load_text(const std::string &text, const std::string &origin, std::string &error)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    PciFunction *f = nullptr;
    IsaPnpCard *card = nullptr;
    // Returns false so that callers can set the error and leave in one statement.
    auto fail = [&](const std::string &what) {
        error = origin + ":" + std::to_string(n) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        // Accepts files with CRLF line ends, whose \r would otherwise stick to the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> w;
        if (!split(line, w))
            return fail("unterminated quote");
        if (w.empty())
            continue;
        // line[0] exists here, since a line with at least one word is not empty.
        bool indented = line[0] == ' ' || line[0] == '\t';
        const std::string &key = w[0];
        if (!indented) {
            // An unindented line closes the item above it, so indented lines after "ram" or
            // "include" have no owner and are refused.
            f = nullptr;
            card = nullptr;
            if (key == "isapnp") {
                std::string what;
                if (!isapnp_machine_line(*this, w, card, what))
                    return fail(what);
            } else if (key == "ram" && w.size() == 2) {
                uint64_t v;
                if (!size_value(w[1], v) || v < (1u << 20) || v > (512u << 20))
                    return fail("ram wants a size from 1M to 512M");
                ram_bytes_ = size_t(v);
            } else if (key == "include" && w.size() == 2) {
                // Relative includes start from the including file's directory. Without a slash,
                // find_last_of gives npos, and adding 1 wraps to 0, which leaves dir empty.
                std::string dir = origin.substr(0, origin.find_last_of('/') + 1);
                // Tells the nested load that it is not the outermost one. It is lowered again
                // before the result is checked, so a failure leaves the depth correct.
                ++origin_depth_;
                bool ok = load(w[1][0] == '/' ? w[1] : dir + w[1], error);
                --origin_depth_;
                // error already names the included file and its line, so fail() is not used here.
                if (!ok)
                    return false;
            } else if (key == "function") {
                unsigned bus = 0, dev = 0, fn = 0;
                uint16_t vendor = 0, device = 0;
                if (w.size() < 3 || !slot(w[1], bus, dev, fn) || !id_pair(w[2], vendor, device))
                    return fail("function wants BB:DD.F VVVV:DDDD");
                // Device and function share one byte: 1f.6 is (31 << 3) | 6 = 254.
                if (find(bus, (dev << 3) | fn))
                    return fail("function " + w[1] + " is listed twice");
                uint64_t cls = 0;
                std::string name;
                // Settings come in pairs of key and value, so a key at the end of the line has no
                // value and is an error.
                for (size_t i = 3; i < w.size(); i += 2) {
                    if (i + 1 >= w.size())
                        return fail("no value for " + w[i]);
                    if (w[i] == "class") {
                        if (!number(w[i + 1], cls) || cls > 0xFFFFFF)
                            return fail("bad class " + w[i + 1]);
                    } else if (w[i] == "name") {
                        name = w[i + 1];
                    } else {
                        return fail("unknown function setting " + w[i]);
                    }
                }
                if (name.empty())
                    name = "PCI device " + w[2];
                f = &add_function(bus, dev, fn, vendor, device, uint32_t(cls), name);
            } else {
                return fail("unknown line " + key);
            }
            continue;
        }
        if (card) {
            std::string what;
            if (!isapnp_card_line(*card, w, what))
                return fail(what);
            continue;
        }
        if (!f)
            return fail("indented line outside a function");
        if (key == "subsystem" && w.size() == 2) {
            uint16_t a, b;
            if (!id_pair(w[1], a, b))
                return fail("subsystem wants VVVV:DDDD");
            // Configuration space is little-endian: vendor 8086 puts 0x86 at 0x2C and 0x80 at
            // 0x2D.
            f->cfg[0x2C] = uint8_t(a);
            f->cfg[0x2D] = uint8_t(a >> 8);
            f->cfg[0x2E] = uint8_t(b);
            f->cfg[0x2F] = uint8_t(b >> 8);
        } else if (key == "revision" && w.size() == 2) {
            uint64_t v;
            if (!number(w[1], v) || v > 255)
                return fail("bad revision");
            f->cfg[0x08] = uint8_t(v);
        } else if (key == "bar" && (w.size() == 4 || w.size() == 6)) {
            // base stays 0 when the line has no "at".
            uint64_t i, size, base = 0;
            if (!number(w[1], i) || i > 5 || (w[2] != "io" && w[2] != "mem") ||
                !size_value(w[3], size) || size == 0 || size > (w[2] == "io" ? 256u : 1u << 24))
                return fail("bar wants N io|mem SIZE [at BASE]");
            if (w.size() == 6 && (w[4] != "at" || !number(w[5], base) || base > 0xFFFFFFFFu))
                return fail("bad base address");
            set_bar(*f, int(i), w[2] == "io", uint32_t(size), uint32_t(base));
        } else if (key == "irq" && (w.size() == 2 || w.size() == 4)) {
            uint64_t v;
            if (!number(w[1], v) || v == 0 || v > 15)
                return fail("irq wants a line from 1 to 15");
            f->irq = unsigned(v);
            // The line number is kept twice: in f->irq and in the interrupt line byte the guest
            // can read.
            f->cfg[0x3C] = uint8_t(v);
            // Pin A unless the line names one; the pins count from 1, so C gives 3.
            f->cfg[0x3D] = 1;
            if (w.size() == 4) {
                if (w[2] != "pin" || w[3].size() != 1 || w[3][0] < 'A' || w[3][0] > 'D')
                    return fail("pin wants A to D");
                f->cfg[0x3D] = uint8_t(w[3][0] - 'A' + 1);
            }
        } else if (key == "config" && w.size() >= 4) {
            uint64_t at, v;
            // An unknown width gives size 0, which the check below turns into an error.
            unsigned size = w[2] == "byte" ? 1 : w[2] == "word" ? 2 : w[2] == "dword" ? 4 : 0;
            // The value must be aligned to its width and end within the 256 bytes: a word at 254
            // fits, a dword at 252 is the last that does.
            if (!number(w[1], at) || !size || at + size > 256 || at % size || !number(w[3], v))
                return fail("config wants OFFSET byte|word|dword VALUE");
            for (unsigned i = 0; i < size; ++i)
                f->cfg[at + i] = uint8_t(v >> (8 * i));
            for (size_t k = 4; k < w.size(); k += 2) {
                uint64_t m;
                if (k + 1 >= w.size() || !number(w[k + 1], m) || (w[k] != "mask" && w[k] != "w1c"))
                    return fail("config settings are mask M and w1c M");
                // Masks use the same offset and width as the value, and go byte by byte into the
                // function's wmask or w1c array.
                uint8_t *dst = w[k] == "mask" ? f->wmask : f->w1c;
                for (unsigned i = 0; i < size; ++i)
                    dst[at + i] = uint8_t(m >> (8 * i));
            }
        } else if (key == "model" && w.size() >= 2) {
            auto it = models().find(w[1]);
            if (it == models().end())
                return fail("no model " + w[1]);
            if (f->model)
                return fail("a second model for one function");
            std::unique_ptr<Device> d = it->second();
            // attach() takes over the unique_ptr, so the plain pointer for the settings is taken
            // first.
            Device *dev = d.get();
            attach(*f, std::move(d));
            for (size_t i = 2; i < w.size(); ++i) {
                // Splits at the first =, so a value may itself contain one. The model decides
                // whether it accepts the pair, and a refusal ends the load.
                size_t eq = w[i].find('=');
                if (eq == std::string::npos ||
                    !dev->configure(w[i].substr(0, eq), w[i].substr(eq + 1)))
                    return fail("model " + w[1] + " does not take " + w[i]);
            }
        } else {
            return fail("unknown function line " + key);
        }
    }
    // Waits for the outermost text, so that ready() sees every setting from the included files and
    // from the lines after them. ListDmaModem, for one, builds its codecs there from the kinds it
    // was given.
    if (origin_depth_ == 0)
        for (auto &d : devices_)
            d->ready();
    return true;
}

} // namespace hw
