// The screen side of the window toolkit: the shadow buffer every screen
// keeps (TScreen) and the DOS text-mode screen (TDOSScreen) that programs
// the VGA adapter, loads the toolkit's glyphs, reads the keyboard through
// the BIOS, the mouse through its driver and talks to a multitasking host.
// The widget layer reaches a screen only through the operations of
// TScreen; everything runs on the program's one thread, the mouse driver's
// handler from inside the keyboard and idle calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct TArea;

// Allocation of the toolkit's records; a test may make it fail.
namespace tk
{
void *Allocate(size_t bytes);
void Free(void *p);
// The hook answers false to fail the allocation it is asked about.
using AllocationHook = bool (*)(size_t bytes);
void SetAllocationHook(AllocationHook hook);
} // namespace tk

// Input codes of GetInput beside the mouse bits (below 4096).
enum : uint16_t {
    cmKeyInput = 32002,
    cmActivated = 32003,
    cmDeactivated = 32004,
    cmQuitRequest = 32065,
};

class TScreen
{
  public:
    int16_t columns = 0, rows = 0;          // of the shadow buffer
    int16_t width = 0, height = 0;          // the usable area
    int16_t layout = 0;                     // colour layout: 16 in font mode
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // dirty bounds
    uint16_t *shadow = nullptr;

    TScreen() = default;
    TScreen(const TScreen &) = delete;
    TScreen &operator=(const TScreen &) = delete;
    virtual ~TScreen();

    static void *operator new(size_t bytes) noexcept { return tk::Allocate(bytes); }
    static void operator delete(void *p) { tk::Free(p); }

    // Sends the dirty part of the shadow buffer to the display.
    virtual void Flush(const uint16_t *shadow) = 0;
    // One input: 32002 key (a = key code, b = shift state), a mouse bit
    // (a, b = column and row times 100 plus hundredths), 32003, 32004 or
    // 32065.  Waits up to timeout ms for it; 0 when none came.
    virtual int GetInput(uint16_t &code, int16_t &a, int16_t &b, uint32_t timeout) = 0;
    // The picture that was on the display at start (columns x rows), or null.
    virtual const uint16_t *SavedScreen() = 0;
    virtual void SetTitle(const char *title) = 0;
    virtual void SetPalette(const uint8_t *table) = 0;
    virtual void SetMouseShape(int shape) = 0;

    void Allocate(int16_t layout, int16_t columns, int16_t rows, int16_t reserved_columns,
                  int16_t reserved_rows);
    void Blit(const TArea &region, int16_t x, int16_t y, int16_t w, int16_t h,
              const uint16_t *cells);
    int FlushDirty();
    void DirtyBounds(int16_t &x, int16_t &y, int16_t &w, int16_t &h) const;
};

class TDOSScreen : public TScreen
{
  public:
    TDOSScreen();
    ~TDOSScreen() override;

    void Flush(const uint16_t *shadow) override;
    int GetInput(uint16_t &code, int16_t &a, int16_t &b, uint32_t timeout) override;
    const uint16_t *SavedScreen() override { return saved_screen; }
    void SetTitle(const char *title) override;
    void SetPalette(const uint8_t *table) override;
    void SetMouseShape(int shape) override;

    // The adapter operations, in the order the constructor uses them.
    static int CellWidth(); // 0: 8-dot cells, 1: 9-dot on 28 MHz, 2: 9-dot otherwise
    void EightDot(int how); // 1: clock change, 2: timing change
    void NineDot();
    static int CharacterHeight();
    void SetSixteenLines();
    void RestoreHeight();
    static void PlaneTwo(bool on);
    void LoadFont();
    void RestoreFont();
    void Update(const uint16_t *cells, int16_t first_row, int16_t last_row, int16_t x, int16_t w,
                int16_t protected_first, int16_t protected_last);

    bool font_mode() const { return layout == 16; }

    // A BIOS keystroke (scan code, character) with the shift flags of
    // 0040:0017 as a toolkit key code.
    static uint16_t Translate(uint16_t bios_key, uint8_t flags);

    // The mouse driver's user handler: one record per condition bit.
    void MouseHandler(uint16_t condition, uint16_t buttons, uint16_t x, uint16_t y);

  private:
    bool Queue(uint16_t code, int16_t a, int16_t b);
    int ShiftAlone(uint16_t &code);

    bool vga = false;
    int switched = 0; // how EightDot switched, 0 = not
    uint8_t saved_timing[6] = {};
    int saved_height = 0; // 0 = the height was left alone
    bool font_loaded = false;
    uint8_t saved_map_select = 0;
    uint8_t saved_second_area[8192] = {};
    bool palette_saved = false;
    uint8_t saved_palette[16] = {}, saved_mode_control = 0;
    uint16_t saved_cursor_shape = 0, saved_cursor_position = 0;
    uint16_t *saved_screen = nullptr;
    bool mouse = false;
    uint32_t saved_break = 0, saved_critical = 0;

    struct Input {
        uint16_t code;
        int16_t a, b;
    };
    static constexpr int queue_size = 64;
    Input queue[queue_size] = {};
    int queue_first = 0, queue_count = 0;
    uint32_t last_press_time[3] = {}; // ms, for double clicks
    int last_press_cell[3] = {-1, -1, -1};
    uint16_t last_mask = 0;
    bool key_since_modifier = false;
    bool close_aware = false;
    bool idle = true;
};

// The toolkit's 8x16 glyphs (256 slots of 32 bytes) and what each stands for.
const uint8_t *ToolkitGlyphs();
const char32_t *ToolkitStandins();

// The glyph slots of the mouse cursor's shapes in font mode.
int MouseGlyph(int shape);

// Milliseconds on the BIOS clock (ticks times 55).
uint32_t BiosMilliseconds();
