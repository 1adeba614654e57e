// The VGA adapter's registers and display memory, as the BIOS leaves them in
// text mode 3.
#include "machine_internal.h"

namespace dos
{

namespace
{

// Keeps the VGA's registers and its four 64 KB planes, and derives all display addressing from
// them. reset loads a text-mode register set; after that out changes registers, decodes tells
// whether an address falls in the window they select, and read and write turn such an address into
// a plane and an offset. text_cell and glyph fetch characters and font rows back out of the
// planes. With present false, port writes are ignored and memory keeps a fixed text-mode layout.
const uint8_t mode3_crtc[0x19] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                  0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                  0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
const uint8_t mode3_seq[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
const uint8_t mode3_gfx[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
const uint8_t mode3_attr[0x15] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                  0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

// XOR maps the 256 codes one to one within a row, so no two characters share a glyph. Row 1 of 'A'
// is 0x41 ^ 0x1F ^ 0xA5 = 0xFB.
struct RomFont {
    uint8_t bytes[256 * 32];
    RomFont()
    {
        // Each character's glyph is a pattern of its own, so that what the
        // display shows can be told apart from any glyph a program loads.
        for (int c = 0; c < 256; ++c)
            for (int r = 0; r < 32; ++r)
                bytes[c * 32 + r] = uint8_t(c ^ (r * 0x1F) ^ 0xA5);
    }
};
const RomFont rom_font;

// Maps 0-3 start at 16 KB steps in plane 2 and maps 4-7 fill the 8 KB gaps between: map 1 is at
// 0x4000, map 5 at 0x6000.
int block_offset(int map)
{
    return map < 4 ? map * 0x4000 : (map - 4) * 0x4000 + 0x2000;
}

} // namespace

const uint8_t *rom_glyph(uint8_t c)
{
    return rom_font.bytes + c * 32;
}

void Vga::reset(bool fourteen_lines, bool vga)
{
    present = vga;
    misc = 0x67;
    std::copy(std::begin(mode3_crtc), std::end(mode3_crtc), crtc.begin());
    std::copy(std::begin(mode3_seq), std::end(mode3_seq), seq.begin());
    std::copy(std::begin(mode3_gfx), std::end(mode3_gfx), gfx.begin());
    std::copy(std::begin(mode3_attr), std::end(mode3_attr), attr.begin());
    if (fourteen_lines) {
        // 350 lines of 14-dot characters on the 25 MHz clock, 9 dots wide.
        misc = 0xA3;
        crtc[0x09] = 0x4D;
        crtc[0x0A] = 0x0B;
        crtc[0x0B] = 0x0C;
        crtc[0x10] = 0x83;
        crtc[0x11] = 0x85;
        crtc[0x12] = 0x5D;
        crtc[0x15] = 0x63;
        crtc[0x16] = 0xBA;
    }
    seq_index = crtc_index = gfx_index = attr_index = 0;
    attr_flip = false;
    retrace = false;
    for (auto &p : planes)
        p.assign(0x10000, 0);
    // The font fills map 0 alone; the other seven maps stay zero until a program loads them.
    std::copy(rom_font.bytes, rom_font.bytes + sizeof rom_font.bytes, planes[2].begin());
    // Character and attribute share one even offset in planes 0 and 1, which is where write puts
    // them when it drops address bit 0.
    for (int i = 0; i < 80 * 25; ++i) {
        planes[0][i * 2] = ' ';
        planes[1][i * 2] = 0x07;
    }
    dirty = true;
}

uint8_t Vga::in(uint16_t port)
{
    // Answered before the test of present, so a program polling for retrace gets out of its loop
    // on the plain adapter too.
    if (port == 0x3DA) {
        // Retrace comes and goes between reads, so a wait for either ends.
        attr_flip = false;
        retrace = !retrace;
        return retrace ? 0x09 : 0x00;
    }
    if (!present)
        return 0xFF;
    switch (port) {
    case 0x3C0:
        return attr_index;
    case 0x3C1:
        return (attr_index & 0x1F) < attr.size() ? attr[attr_index & 0x1F] : 0xFF;
    case 0x3C4:
        return seq_index;
    case 0x3C5:
        return seq_index < seq.size() ? seq[seq_index] : 0xFF;
    case 0x3CC:
        return misc;
    case 0x3CE:
        return gfx_index;
    case 0x3CF:
        return gfx_index < gfx.size() ? gfx[gfx_index] : 0xFF;
    case 0x3D4:
        return crtc_index;
    case 0x3D5:
        return crtc_index < crtc.size() ? crtc[crtc_index] : 0xFF;
    }
    return 0xFF;
}

void Vga::out(uint16_t port, uint8_t value)
{
    if (!present)
        return;
    dirty = true;
    switch (port) {
    case 0x3C0:
        if (!attr_flip)
            attr_index = value & 0x3F;
        else if ((attr_index & 0x1F) < attr.size())
            attr[attr_index & 0x1F] = value;
        // Flips even when the data byte was dropped for an index out of range, so index and data
        // writes stay in step.
        attr_flip = !attr_flip;
        break;
    case 0x3C2:
        misc = value;
        break;
    case 0x3C4:
        seq_index = value;
        break;
    case 0x3C5:
        if (seq_index < seq.size())
            seq[seq_index] = value;
        break;
    case 0x3CE:
        gfx_index = value;
        break;
    case 0x3CF:
        if (gfx_index < gfx.size())
            gfx[gfx_index] = value;
        break;
    case 0x3D4:
        crtc_index = value;
        break;
    case 0x3D5:
        if (crtc_index >= crtc.size())
            break;
        // With 0x1F in register 7, for example, writing 0 leaves 0x0F.
        if ((crtc[0x11] & 0x80) && crtc_index <= 7) {
            // Write protect: of 0-7 only the line-compare bit of 7 changes.
            if (crtc_index == 7)
                crtc[7] = uint8_t((crtc[7] & ~0x10) | (value & 0x10));
            break;
        }
        crtc[crtc_index] = value;
        break;
    }
}

namespace
{
struct Window {
    uint32_t base, size;
};
// Bits 2-3 of graphics register 6 choose the window: mode 3's 0x0E gives 3, the 32 KB at B8000.
Window window_of(const Vga &v)
{
    if (!v.present)
        return {0xB8000, 0x8000};
    switch ((v.gfx[6] >> 2) & 3) {
    case 0:
        return {0xA0000, 0x20000};
    case 1:
        return {0xA0000, 0x10000};
    case 2:
        return {0xB0000, 0x8000};
    default:
        return {0xB8000, 0x8000};
    }
}
} // namespace

bool Vga::decodes(uint32_t linear) const
{
    Window w = window_of(*this);
    return linear >= w.base && linear < w.base + w.size;
}

uint8_t Vga::read(uint32_t linear)
{
    // The mask keeps the offset within a plane, so the upper half of the 128 KB window repeats the
    // lower: B8000 becomes 0x8000 there.
    uint32_t off = (linear - window_of(*this).base) & 0xFFFF;
    uint8_t seq4 = present ? seq[4] : 0x02;
    uint8_t gfx5 = present ? gfx[5] : 0x10;
    uint8_t gfx4 = present ? gfx[4] : 0x00;
    int plane;
    if (seq4 & 0x08) {
        plane = off & 3;
        off &= ~3u;
    } else if (gfx5 & 0x10) {
        // Address bit 0 picks the plane within the pair named by bit 1 of the read map: in mode 3,
        // offset 0x0B reads plane 1 at 0x0A.
        plane = (gfx4 & 2) | (off & 1);
        off &= ~1u;
    } else {
        plane = gfx4 & 3;
    }
    return planes[plane][off];
}

void Vga::write(uint32_t linear, uint8_t value)
{
    uint32_t off = (linear - window_of(*this).base) & 0xFFFF;
    uint8_t seq4 = present ? seq[4] : 0x02;
    int mask = present ? seq[2] & 0x0F : 0x03;
    if (seq4 & 0x08) {
        mask &= 1 << (off & 3);
        off &= ~3u;
    } else if (!(seq4 & 0x04)) {
        // Mode 3's map mask is 3, so an odd address leaves 3 & 0x0A = 2, plane 1 alone, and text
        // writes never reach the font in plane 2.
        mask &= (off & 1) ? 0x0A : 0x05;
        off &= ~1u;
    }
    for (int p = 0; p < 4; ++p)
        if (mask & (1 << p))
            planes[p][off] = value;
    dirty = true;
}

uint16_t Vga::text_cell(int i) const
{
    uint32_t start = uint32_t(crtc[0x0C] << 8 | crtc[0x0D]);
    // The start address counts cells, so a start of 80 shows an 80-column screen one row further
    // down; the offset wraps at 64 KB.
    uint32_t off = ((start + uint32_t(i)) * 2) & 0xFFFF;
    return uint16_t(planes[1][off] << 8 | planes[0][off]);
}

const uint8_t *Vga::glyph(uint8_t character, uint8_t attribute) const
{
    uint8_t s = present ? seq[3] : 0;
    // Attribute bit 3 chooses between two maps, each with its top bit stored apart from its lower
    // two. A value of 0x04 gives map 1, at 0x4000, to characters with the bit set and map 0 to the
    // rest.
    int map = (attribute & 0x08) ? (((s >> 3) & 4) | ((s >> 2) & 3)) : (((s >> 2) & 4) | (s & 3));
    return planes[2].data() + block_offset(map) + character * 32;
}

} // namespace dos
