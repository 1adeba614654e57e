// The texts of the installation start and the backup diskette, read by the
// boot-manager installer's own passes; the video mode table; the diskette
// boot sector; the MBR snapshots.
#include "winsetup/start_texts.h"

#include "file_table.h"
#include "passes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace winsetup;

namespace
{

// The installer's passes in its order; false on a warning or a throw.
bool passesClean(const std::string &text, file_table *files)
{
    // Only one capture of stderr can be open at a time, so each way out has to end it. That is why
    // the return reads the captured text before it looks at the warnings, and why the handler
    // reads it without using it.
    testing::internal::CaptureStderr();
    try {
        get_encoding(text).parse();
        syntax_check check(text);
        check.parse();
        active_params(text, *files).parse();
        replace_filenames(text, *files).parse();
        return testing::internal::GetCapturedStderr().empty() && check.warnings() == 0;
    } catch (...) {
        testing::internal::GetCapturedStderr();
        return false;
    }
}

} // namespace

TEST(LoaderConfig, EveryModeParsesCleanWithItsKernelLine)
{
    // The kernel line is compared for these modes only; the others still have to pass all the
    // other checks of the loop.
    const std::map<int, std::string> kernels = {
        {1, "kernel x1.bin root=/dev/ramdisk videomode=1 rw"},
        {9, "kernel x1.bin root=/dev/ramdisk videomode=9 rw"},
        {11, "kernel x1.bin root=/dev/ramdisk rw"},
        {13, "kernel x1.bin root=/dev/ramdisk videomode=text rw console=tty3"},
        {14, "kernel x1.bin root=/dev/ramdisk rw RECOVERY"}};
    for (int mode = 1; mode <= kVideoModeCount; ++mode) {
        SCOPED_TRACE(mode);
        const std::string text = LoaderConfig(mode, "\r\n");
        // A new table for each mode, since the entries are counted below.
        file_table files;
        EXPECT_TRUE(passesClean(text, &files));
        // passesClean keeps no pass objects, so the two whose results are needed run again here.
        // They meet the same file table, and the count below shows that the names are not entered
        // twice.
        active_params settings(text, files);
        settings.parse();
        EXPECT_EQ(settings.writembr_value, true);
        EXPECT_EQ(settings.writeboot_value, false);
        replace_filenames names(text, files);
        names.parse();
        EXPECT_EQ(files.entries().size(), 2u); // kernel and initrd, not "*nt*"
        auto kernel = kernels.find(mode);
        if (kernel != kernels.end()) {
            EXPECT_NE(names.text().find(kernel->second + "\r\n"), std::string::npos);
        }
        const bool framebuffer = mode >= 10 && mode <= 12;
        EXPECT_EQ(text.find("\r\nvga 7") != std::string::npos, framebuffer);
    }
    // Without a second argument the lines end in LF alone, which the next check confirms for mode
    // 10.
    EXPECT_NE(LoaderConfig(12).find("\nvga 773\n"), std::string::npos);
    EXPECT_EQ(LoaderConfig(10).find('\r'), std::string::npos);
}

TEST(LoaderConfig, FrameBufferModeIsTheTextTheInstallerIsTestedWith)
{
    // Opened as binary so that CR LF reaches the comparison unchanged. A missing file does not
    // throw but leaves the text empty, which the assertion below catches.
    std::ifstream in(MRVLDR_FIXTURES "/winsetup.conf", std::ios::binary);
    std::stringstream fixture;
    fixture << in.rdbuf();
    ASSERT_FALSE(fixture.str().empty());
    EXPECT_EQ(LoaderConfig(10, "\r\n"), fixture.str());
}

TEST(LoaderConfig, BackupDisketteEntryParsesClean)
{
    file_table files;
    EXPECT_TRUE(passesClean(kRestoreConfig, &files));
    EXPECT_EQ(files.entries().count("mbrundo.exe"), 1u); // the restorer goes into the map
}

// Each file is deleted, replaced by its saved copy and only then given its attributes again. The
// batch then changes to the drive and the folder before loadlin, which names its files without a
// path.
TEST(StartBatch, LinesPerModeAndKeptAttributes)
{
    const std::string head = "del c:\\autoexec.bat\r\nmove c:\\autoexec.$$$ c:\\autoexec.bat\r\n";
    struct Case {
        int mode;
        // The three flags stand for +h, +s and +r in this order; with none set, attrib is still
        // written but without a switch.
        KeptAttributes autoexec, config;
        // attribs holds two lines parted by a bar, first the one for autoexec.bat and then the one
        // for config.sys, because other lines come between them in the batch.
        const char *attribs, *start;
    } cases[] = {
        {1,
         {},
         {},
         "attrib c:\\autoexec.bat|attrib c:\\config.sys",
         "loadlin zImage root=/dev/ram initrd=initrd.img videomode=1"},
        {12,
         {true, true, true},
         {false, false, true},
         "attrib +h +s +r c:\\autoexec.bat|attrib +r c:\\config.sys",
         "loadlin zImage root=/dev/ramdisk initrd=initrd.img vga=773"},
        {13,
         {true, false, false},
         {false, true, false},
         "attrib +h c:\\autoexec.bat|attrib +s c:\\config.sys",
         "loadlin zImage root=/dev/ramdisk initrd=initrd.img videomode=text console=tty3"},
        {14,
         {},
         {},
         "attrib c:\\autoexec.bat|attrib c:\\config.sys",
         "loadlin zImage root=/dev/ramdisk initrd=initrd.img RECOVERY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        std::string attribs = c.attribs;
        const size_t bar = attribs.find('|');
        EXPECT_EQ(StartBatch("C:\\MEROVI~1", c.mode, c.autoexec, c.config),
                  head + attribs.substr(0, bar) +
                      "\r\ndel c:\\config.sys\r\nmove c:\\config.$$$ c:\\config.sys\r\n" +
                      attribs.substr(bar + 1) + "\r\nC:\r\ncd C:\\MEROVI~1\r\n" + c.start + "\r\n");
    }
    EXPECT_EQ(StartAutoexec("D:\\DL"), "call D:\\DL\\MRVSetup.bat\r\n");
}

// The pairs sit on both sides of each limit: at 800 wide, 59 Hz gives mode 1, 60 gives 3, 72 gives
// 4 and 85 gives 5. A width between two steps counts as the lower one, so 1023 is still treated as
// 800. A refresh below the lowest limit of its width falls back to mode 1.
TEST(VideoMode, DefaultByWidthAndRefresh)
{
    struct Case {
        int width, refresh, mode;
    } cases[] = {{320, 90, 1},   {640, 69, 1},  {640, 70, 2},  {799, 100, 2}, {800, 59, 1},
                 {800, 60, 3},   {800, 71, 3},  {800, 72, 4},  {800, 84, 4},  {800, 85, 5},
                 {1023, 200, 5}, {1024, 42, 1}, {1024, 43, 6}, {1024, 59, 6}, {1024, 60, 7},
                 {1280, 69, 7},  {1280, 70, 8}, {1600, 75, 8}, {1600, 76, 9}, {1024, 0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(DefaultVideoMode(true, c.width, c.refresh), c.mode)
            << c.width << "@" << c.refresh;
    // With false as first argument the result is 13, the text mode row, where 1024 at 60 Hz would
    // otherwise give 7.
    EXPECT_EQ(DefaultVideoMode(false, 1024, 60), 13);
    EXPECT_EQ(VideoModeRow(6, "interlaced", "Text Mode", "Recovery Console"),
              "1024x768,\t43 Hz (interlaced)");
    EXPECT_EQ(VideoModeRow(10, "", "", ""), "640x480, \tFrameBuffer");
    EXPECT_EQ(VideoModeRow(13, "", "Text Mode", ""), "Text Mode");
    EXPECT_EQ(VideoModeRow(14, "", "", "Recovery Console"), "Recovery Console");
}

namespace
{

// Sector 0 of a formatted 1.44 MB diskette.
Sector disketteSector(unsigned total = 2880, uint8_t media = 0xF0)
{
    Sector s{};
    // A short jump of 0x3C bytes, counted from its end at byte 2, lands on byte 62, just behind
    // the bytes 11 to 61 that WithBootCode keeps.
    s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;
    s[11] = 0x00, s[12] = 0x02; // bytes per sector
    s[13] = 1;                  // sectors per cluster
    s[14] = 1;                  // reserved sectors
    s[16] = 2;                  // FATs
    s[17] = 224;                // root entries
    // The low byte comes first: 2880 is 0x0B40, stored as 0x40 and 0x0B.
    s[19] = total & 0xFF, s[20] = total >> 8;
    s[21] = media;
    s[510] = 0x55, s[511] = 0xAA;
    return s;
}

} // namespace

TEST(DisketteBootSector, OnlyADisketteParameterBlockForTheMedium)
{
    EXPECT_TRUE(IsDisketteBootSector(disketteSector(), 2880));
    EXPECT_TRUE(IsDisketteBootSector(disketteSector(1440, 0xF9), 1440));
    EXPECT_FALSE(IsDisketteBootSector(disketteSector(), 1440)); // another medium
    EXPECT_FALSE(IsDisketteBootSector(Sector{}, 2880));         // unformatted
    EXPECT_FALSE(IsDisketteBootSector(disketteSector(2880, 0x12), 2880));
    Sector big = disketteSector();
    big[12] = 0x08; // 2048-byte sectors
    EXPECT_FALSE(IsDisketteBootSector(big, 2880));
    // A USB stick's MBR: code where the parameter block would be.
    Sector mbr{};
    // The pattern puts 0x4E and 0x55 where the bytes per sector would be, which reads as 21838.
    // The sector ends in 55 AA like a diskette's, so that mark alone must not be enough.
    for (size_t i = 0; i < 446; ++i)
        mbr[i] = uint8_t(i * 7 + 1);
    mbr[446] = 0x80, mbr[450] = 0x06, mbr[510] = 0x55, mbr[511] = 0xAA;
    EXPECT_FALSE(IsDisketteBootSector(mbr, 2880));

    Sector code;
    // A filler that shows the origin of each byte: only 11 to 61 come from the diskette, while the
    // jump and the last two bytes come from the code.
    code.fill(0xCC);
    const Sector merged = WithBootCode(disketteSector(), code);
    const Sector old = disketteSector();
    for (size_t i = 0; i < kSectorSize; ++i)
        EXPECT_EQ(merged[i], i >= 11 && i <= 61 ? old[i] : 0xCC) << i;
}

TEST(MbrSnapshots, FirstChangedReadableDriveGivesItsOldSector)
{
    // Drives 0 and 3 (a gap), 5 gives a short read; the second disk changes.
    std::map<unsigned, Sector> disks;
    disks[0].fill(0x11);
    disks[3].fill(0x33);
    std::map<unsigned, long> sizes = {{5, 100}};
    std::vector<std::string> reports;
    MbrSnapshots table(
        [&](unsigned drive, uint8_t *buffer) -> long {
            // Looked up first, so a size set here wins over a sector in disks, and the buffer is
            // then left unwritten.
            auto size = sizes.find(drive);
            if (size != sizes.end())
                return size->second;
            auto disk = disks.find(drive);
            if (disk == disks.end())
                return -1;
            std::copy(disk->second.begin(), disk->second.end(), buffer);
            return long(kSectorSize);
        },
        [&](const std::string &text) { reports.push_back(text); });

    // Before a snapshot there is nothing to compare with, so no drive counts as changed.
    EXPECT_FALSE(table.FindChangedMbr());
    reports.clear();
    ASSERT_TRUE(table.SnapshotMbrs());
    // Just drive 5 is reported. Drives that return -1 are passed over in silence, as the gap at 1
    // and 2 shows.
    EXPECT_EQ(reports, std::vector<std::string>{"Read size = 100 != (MBR_SIZE = 512)"});
    EXPECT_FALSE(table.FindChangedMbr());

    disks[3][0] = 0xFA;
    disks[7].fill(0x77); // a drive that came later is never changed
    // From here drive 5 gives a full sector, so no short read is left to report.
    sizes.erase(5);
    disks[5].fill(0x55); // nor one whose sector could not be read before
    reports.clear();
    ASSERT_TRUE(table.FindChangedMbr());
    EXPECT_EQ(table.ChangedDrive(), 3u);
    Sector old;
    old.fill(0x33);
    // The backup is the sector from the snapshot, with 0x33 in byte 0 and not the 0xFA now on the
    // disk.
    EXPECT_EQ(table.Backup(), old);
    EXPECT_TRUE(reports.empty());

    // Drive 0 had a full sector in the snapshot and now reads 0 bytes, which is reported, unlike
    // the -1 of an absent drive.
    sizes[0] = 0;
    reports.clear();
    table.FindChangedMbr();
    EXPECT_EQ(reports, std::vector<std::string>{"Read size = 0 != (MBR_SIZE == 512)"});

    // With no readable drive at all there is nothing to keep, and the snapshot itself fails.
    MbrSnapshots none([](unsigned, uint8_t *) -> long { return -1; }, [](const std::string &) {});
    EXPECT_FALSE(none.SnapshotMbrs());
}
