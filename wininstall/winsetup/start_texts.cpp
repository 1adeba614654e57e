#include "start_texts.h"

#include <cstdio>

namespace winsetup
{

namespace
{

std::string lines(std::initializer_list<std::string> list, const char *eol)
{
    std::string text;
    for (const std::string &line : list)
        text += line + eol;
    return text;
}

std::string attribLine(KeptAttributes a, const char *file)
{
    return std::string("attrib") + (a.hidden ? " +h" : "") + (a.system ? " +s" : "") +
           (a.read_only ? " +r" : "") + " " + file;
}

} // namespace

std::string VideoModeRow(int mode, const std::string &interlaced, const std::string &text_mode,
                         const std::string &recovery)
{
    static const char *const rows[] = {
        "640x480, \t60 Hz",       "640x480, \t70 Hz",       "800x600, \t60 Hz",
        "800x600, \t72 Hz",       "800x600, \t85 Hz",       "1024x768,\t43 Hz (",
        "1024x768,\t60 Hz",       "1024x768,\t70 Hz",       "1024x768,\t76 Hz",
        "640x480, \tFrameBuffer", "800x600, \tFrameBuffer", "1024x768,\tFrameBuffer"};
    if (mode == 6)
        return std::string(rows[5]) + interlaced + ")";
    if (mode >= 1 && mode <= 12)
        return rows[mode - 1];
    if (mode == 13)
        return text_mode;
    if (mode == 14)
        return recovery;
    return std::string();
}

int DefaultVideoMode(bool readable, int w, int f)
{
    if (!readable)
        return kTextVideoMode;
    if (w < 640)
        return 1;
    if (w < 800)
        return f < 70 ? 1 : 2;
    if (w < 1024)
        return f < 60 ? 1 : f < 72 ? 3 : f < 85 ? 4 : 5;
    return f < 43 ? 1 : f < 60 ? 6 : f < 70 ? 7 : f < 76 ? 8 : 9;
}

std::string LoaderConfig(int mode, const char *eol)
{
    std::string kernel;
    if (mode >= 10 && mode <= 12)
        kernel = "kernel zimage root=/dev/ramdisk rw";
    else if (mode == 13)
        kernel = "kernel zimage root=/dev/ramdisk videomode=text rw console=tty3";
    else if (mode == 14)
        kernel = "kernel zimage root=/dev/ramdisk rw RECOVERY";
    else
        kernel = "kernel zimage root=/dev/ramdisk videomode=" + std::to_string(mode) + " rw";
    std::string text =
        lines({"[linux@Merovia Installation]", "icon linux", kernel, "initrd initrd.img"}, eol);
    if (mode >= 10 && mode <= 12)
        text += lines({mode == 10 ? "vga 769" : mode == 11 ? "vga 771" : "vga 773"}, eol);
    text += lines({"mbrcrcs on", "", "[this_nt@Windows NT/2000]", "icon windows", "sysboot *nt*",
                   "", "[BOOTMGR]", "video graphics", "default linux", "palette gray", "",
                   "[ACTIVATOR]", "language .", "writembr on", "writeboot off"},
                  eol);
    return text;
}

std::string StartAutoexec(const std::string &dir, const char *eol)
{
    return "call " + dir + "\\MRVSetup.bat" + eol;
}

std::string StartBatch(const std::string &dir, int mode, KeptAttributes autoexec,
                       KeptAttributes config, const char *eol)
{
    // Modes 1..9 name the first RAM disk as the installer kernel knows it.
    std::string start;
    const std::string ramdisk = "loadlin zImage root=/dev/ramdisk initrd=initrd.img";
    if (mode >= 1 && mode <= 9)
        start = "loadlin zImage root=/dev/ram initrd=initrd.img videomode=" + std::to_string(mode);
    else if (mode == 10)
        start = ramdisk + " vga=769";
    else if (mode == 11)
        start = ramdisk + " vga=771";
    else if (mode == 12)
        start = ramdisk + " vga=773";
    else if (mode == 13)
        start = ramdisk + " videomode=text console=tty3";
    else
        start = ramdisk + " RECOVERY";
    return lines({"del c:\\autoexec.bat", "move c:\\autoexec.$$$ c:\\autoexec.bat",
                  attribLine(autoexec, "c:\\autoexec.bat"), "del c:\\config.sys",
                  "move c:\\config.$$$ c:\\config.sys", attribLine(config, "c:\\config.sys"),
                  dir.substr(0, 2), "cd " + dir, start},
                 eol);
}

const char kRestoreConfig[] = "[mbr_rest@Restore MBR]\nrun mbrundo.exe\n";

bool IsDisketteBootSector(const Sector &s, unsigned total_sectors)
{
    const unsigned bytes = s[11] | s[12] << 8;
    const unsigned sectors = s[19] | s[20] << 8;
    const uint8_t media = s[21];
    const bool media_byte = media == 0xF0 || media >= 0xF8;
    return bytes == kSectorSize && s[13] != 0 && s[16] != 0 && sectors == total_sectors &&
           total_sectors != 0 && media_byte && s[510] == 0x55 && s[511] == 0xAA;
}

Sector WithBootCode(const Sector &sector, const Sector &code)
{
    Sector out = sector;
    for (size_t i = 0; i < kSectorSize; ++i) {
        if (i <= 10 || i >= 62)
            out[i] = code[i];
    }
    return out;
}

bool MbrSnapshots::SnapshotMbrs()
{
    bool any = false;
    for (unsigned drive = 0; drive < kDrives; ++drive) {
        slots_[drive].reset();
        Sector sector{};
        const long got = reader_(drive, sector.data());
        if (got < 0)
            continue;
        if (got != long(kSectorSize)) {
            char text[64];
            std::snprintf(text, sizeof text, "Read size = %i != (MBR_SIZE = 512)", int(got));
            report_(text);
            continue;
        }
        slots_[drive] = sector;
        any = true;
    }
    return any;
}

bool MbrSnapshots::FindChangedMbr()
{
    changed_.reset();
    for (unsigned drive = 0; drive < kDrives; ++drive) {
        Sector sector{};
        const long got = reader_(drive, sector.data());
        if (got < 0)
            continue;
        if (got != long(kSectorSize)) {
            char text[64];
            std::snprintf(text, sizeof text, "Read size = %i != (MBR_SIZE == 512)", int(got));
            report_(text);
            continue;
        }
        if (slots_[drive] && *slots_[drive] != sector) {
            backup_ = *slots_[drive];
            changed_ = drive;
            return true;
        }
    }
    return false;
}

} // namespace winsetup
