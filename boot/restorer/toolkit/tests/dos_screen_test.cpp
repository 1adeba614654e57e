// The DOS screen on the headless machine: adapter programming on the way in
// and out, the saved picture, the shadow-buffer update.
#include "screen.h"

#include "dos.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace dos;

// Boots a headless machine with the adapter a test asks for. This must come before the screen is
// constructed, since its constructor reads and reprograms that adapter. Tests take a snapshot in
// between and compare it after deleting the screen.
void boot(Options::Adapter adapter)
{
    Options o;
    o.headless = true;
    o.adapter = adapter;
    machine::boot(o);
}

struct Screen : ::testing::Test {
    // Runs after a failed ASSERT too, so the next test can boot afresh.
    void TearDown() override { machine::halt(); }
};

TEST_F(Screen, FontModeFromFourteenLinesAndEveryByteBackAfterwards)
{
    boot(Options::Adapter::vga14);
    auto start = machine::snapshot();
    uint8_t timing[6];
    for (int i = 0; i < 6; ++i)
        timing[i] = machine::crtc(i);
    uint8_t rom[8192];
    // In VGA text mode plane 2 holds the character shapes; this copy shows later where the
    // adapter's own font went.
    std::memcpy(rom, machine::plane(2), sizeof rom);

    auto *s = new TDOSScreen;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->font_mode());
    EXPECT_EQ(s->layout, 16);
    EXPECT_EQ(machine::sequencer(1) & 1, 1); // 8-dot cells
    // Narrowing cells from 9 to 8 dots needs 9/8 as many of them per line, rounded: 80 becomes
    // (720 + 4) / 8 = 90.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(machine::crtc(i), (timing[i] * 9 + 4) / 8) << "CRTC " << i;
    // The low five bits hold the last scan line of a cell, so 15 means 16 lines; the BIOS byte
    // below must agree.
    EXPECT_EQ(machine::crtc(9) & 0x1F, 15);
    EXPECT_EQ(peekb(0x40, 0x85), 16);
    EXPECT_EQ(std::memcmp(machine::plane(2), ToolkitGlyphs(), 8192), 0);
    EXPECT_EQ(std::memcmp(machine::plane(2) + 0x4000, rom, 8192), 0);
    // With this map select, attribute bit 3 chooses the font: set, the toolkit's glyphs at 0;
    // clear, the ROM font at 0x4000.
    EXPECT_EQ(machine::sequencer(3), 0x01);
    EXPECT_TRUE(machine::crtc(0x0A) & 0x20); // no text cursor meanwhile
    delete s;
    EXPECT_EQ(machine::snapshot(), start);
}

TEST_F(Screen, SixteenLineStartKeepsItsHeightAndChangesOnlyTheClock)
{
    boot(Options::Adapter::vga);
    auto start = machine::snapshot();
    EXPECT_EQ(TDOSScreen::CellWidth(), 1);
    auto *s = new TDOSScreen;
    EXPECT_EQ(machine::crtc(9), 0x4F);
    EXPECT_EQ(machine::misc() & 0x0C, 0); // 25 MHz
    // The horizontal timing stays as it was; the slower clock alone makes up for the narrower
    // cells.
    EXPECT_EQ(machine::crtc(0), 0x5F);
    EXPECT_EQ(TDOSScreen::CellWidth(), 0);
    delete s;
    EXPECT_EQ(machine::snapshot(), start);
}

TEST_F(Screen, PlainAdapterIsLeftAlone)
{
    boot(Options::Adapter::plain);
    auto start = machine::snapshot();
    auto *s = new TDOSScreen;
    EXPECT_FALSE(s->font_mode());
    EXPECT_EQ(s->columns, 80);
    EXPECT_EQ(s->rows, 25);
    delete s;
    EXPECT_EQ(machine::snapshot(), start);
}

TEST_F(Screen, PicturePutBackAtExitAndShadowUpdatedAroundTheMouse)
{
    boot(Options::Adapter::vga);
    for (int i = 0; i < 2000; ++i)
        pokew(0xB800, uint16_t(i * 2), uint16_t(0x1700 | ('a' + i % 26)));
    auto *s = new TDOSScreen;
    ASSERT_NE(s->SavedScreen(), nullptr);
    // Cell 27 holds letter 27 % 26 = 1, which is b.
    EXPECT_EQ(s->SavedScreen()[27], 0x1700 | 'b');

    // The mouse cursor sits on row 12; an update across it leaves the
    // shadow's cells there once the cursor moves on.
    machine::feed("\x1b[<35;11;13M");
    for (int i = 0; i < 2000; ++i)
        s->shadow[i] = 0x2041;
    // The bounds are set by hand and Flush is called directly, without Blit or FlushDirty. They
    // are half-open: columns 5 to 14 and rows 10 to 13, with the mouse at column 10, row 12.
    s->x0 = 5;
    s->x1 = 15;
    s->y0 = 10;
    s->y1 = 14;
    s->Flush(s->shadow);
    machine::feed("\x1b[<35;70;2M");
    // The loops reach one cell beyond the updated block on every side, to show that its neighbours
    // keep the old picture.
    for (int row = 9; row <= 14; ++row)
        for (int col = 4; col <= 15; ++col) {
            bool inside = row >= 10 && row < 14 && col >= 5 && col < 15;
            uint16_t want = inside ? 0x2041 : uint16_t(0x1700 | ('a' + (row * 80 + col) % 26));
            EXPECT_EQ(machine::cell(col, row), want) << col << "," << row;
        }
    delete s;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(machine::cell(i % 80, i / 80), 0x1700 | ('a' + i % 26));
}

TEST_F(Screen, FontModeCellsShowTheirStandIns)
{
    boot(Options::Adapter::vga);
    auto *s = new TDOSScreen;
    static const uint8_t table[16] = {0, 1, 2, 14, 15, 8, 9, 7, 0, 4, 10, 11, 12, 8, 9, 7};
    s->SetPalette(table);
    EXPECT_EQ(machine::attribute(3), 0x3E); // colour 14 in palette register 3
    // The first four have attribute bit 3 set and show toolkit glyphs; the last two use the ROM
    // font. So 0x41 appears as × in one and as A in the other.
    uint16_t cells[] = {0x180B, 0x1805, 0x1841, 0x1842, 0x1041, 0x1010};
    for (int i = 0; i < 6; ++i)
        s->shadow[i] = cells[i];
    s->x0 = 0;
    s->y0 = 0;
    s->x1 = 6;
    s->y1 = 1;
    s->Flush(s->shadow);
    // The length counts UTF-8 bytes: 3 + 3 + 2 + 1 + 1 + 3 = 13 for six cells.
    EXPECT_EQ(machine::line(0).substr(0, 13), "┌▔× A►");
    delete s;
    EXPECT_EQ(machine::attribute(3), 0x03);
}

} // namespace
