// The layer's command line: the machine's adapter and its image files.
#include "dos.h"

#include <cstdlib>
#include <cstring>

namespace dos
{

// Turns the words of the command line into an Options value and supplies the help text that goes
// with it. parse_options walks the words once from left to right and stops at the first bad one
// with false and a message. It prints nothing itself: the caller shows the message together with
// usage.
std::string usage(const char *program)
{
    // The program's own name, as it was started, without its folder.
    std::string name = program && *program ? program : "program";
    auto slash = name.rfind('/');
    if (slash != std::string::npos && slash + 1 < name.size())
        name.erase(0, slash + 1);
    // The second line is indented by the name's length plus 8, for the 7 characters of "usage: "
    // and one space, so its brackets stand under the first line's.
    return "usage: " + name + " [--hd IMAGE]... [--fd IMAGE] [--geometry HEADS,SECTORS]\n" +
           std::string(name.size() + 8, ' ') +
           "[--adapter vga|vga14|plain] [--no-idle] [--help] [--] [ARGUMENT]...\n"
           "  --hd IMAGE        a hard-disk image: the first is BIOS disk 80h, the next 81h, ...\n"
           "  --fd IMAGE        the diskette image: BIOS disk 00h, DOS drive A:\n"
           "  --geometry H,S    heads and sectors per track of the hard disks\n"
           "                    (default: worked out from the image's size)\n"
           "  --adapter KIND    vga (80x25, 16-line characters), vga14 (14-line characters)\n"
           "                    or plain (an adapter without VGA registers)\n"
           "  --no-idle         the host cannot give up the time slice\n"
           "  --help            prints this text\n";
}

// A failure leaves o partly filled, so o counts only when the result is true.
bool parse_options(int argc, char **argv, Options &o, std::string &message)
{
    o = Options{};
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Options and arguments may be mixed. An empty word is an argument, while a lone "-" ends
        // up as an unknown option.
        if (options_done || a.empty() || a[0] != '-') {
            o.arguments.push_back(a);
            continue;
        }
        // Takes the next word whatever it looks like: in "--hd --fd" the image is named "--fd".
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                message = "option " + a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--") {
            options_done = true;
        } else if (a == "--hd") {
            if (!value(v))
                return false;
            o.hard_disks.push_back(v);
        } else if (a == "--fd") {
            if (!value(o.diskette))
                return false;
        } else if (a == "--geometry") {
            if (!value(v))
                return false;
            char *end = nullptr;
            unsigned long h = std::strtoul(v.c_str(), &end, 10);
            // For "16,63" the first call stops at the comma and the second at the end of the
            // string. "16" leaves s at 0 and "16,63x" leaves end on the x, so both are refused.
            unsigned long s = *end == ',' ? std::strtoul(end + 1, &end, 10) : 0;
            if (*end || h < 1 || h > 255 || s < 1 || s > 63) {
                message = "bad geometry " + v + " (heads 1-255, sectors 1-63)";
                return false;
            }
            o.heads = unsigned(h);
            o.sectors = unsigned(s);
        } else if (a == "--adapter") {
            if (!value(v))
                return false;
            if (v == "vga")
                o.adapter = Options::Adapter::vga;
            else if (v == "vga14")
                o.adapter = Options::Adapter::vga14;
            else if (v == "plain")
                o.adapter = Options::Adapter::plain;
            else {
                message = "unknown adapter " + v;
                return false;
            }
        } else if (a == "--no-idle") {
            o.idle_supported = false;
        } else if (a == "--help") {
            o.help = true;
        } else {
            message = "unknown option " + a;
            return false;
        }
    }
    return true;
}

} // namespace dos
