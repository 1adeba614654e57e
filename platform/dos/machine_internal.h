// Inside the machine: the parts of the PC and the one instance of it.  Only
// the layer's own files include this.
#pragma once

#include "dos.h"

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace dos
{

constexpr uint32_t memory_size = 0x100000;
constexpr uint32_t ticks_per_day = 1573040; // 0x1800B0, one day of 55 ms ticks
constexpr uint32_t rom_segment = 0xF000;
constexpr uint32_t rom_entries = 0x1000; // ROM offsets 0x1000.. hold program handlers

// The VGA adapter: the register files, the attribute flip-flop, the four
// planes and the decoding of the CPU's accesses to A0000-BFFFF.
struct Vga {
    uint8_t misc = 0x67;
    uint8_t seq_index = 0, crtc_index = 0, gfx_index = 0, attr_index = 0;
    bool attr_flip = false; // false: the next write to 3C0 is an index
    std::array<uint8_t, 5> seq{};
    std::array<uint8_t, 0x19> crtc{};
    std::array<uint8_t, 9> gfx{};
    std::array<uint8_t, 0x15> attr{};
    bool retrace = false;
    std::array<std::vector<uint8_t>, 4> planes;
    bool present = true; // false: an adapter without these registers
    bool dirty = true;

    void reset(bool fourteen_lines, bool vga);
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    bool decodes(uint32_t linear) const;
    uint8_t read(uint32_t linear);
    void write(uint32_t linear, uint8_t value);

    // What the display shows of text cell i: character, attribute and the
    // glyph bytes of the font the attribute selects.
    uint16_t text_cell(int i) const;
    const uint8_t *glyph(uint8_t character, uint8_t attribute) const;
    int columns() const { return crtc[1] + 1; }
};

// The adapter's own font as it sits in plane 2 after the BIOS set the mode.
const uint8_t *rom_glyph(uint8_t c);

// Terminal input to keys, mouse events and focus changes.
struct Decoder {
    struct Event {
        enum Kind { key, mouse, focus_in, focus_out } kind;
        uint8_t scan = 0, character = 0, flags = 0; // flags as 0040:0017
        int buttons = 0, column = 0, row = 0;
    };
    std::string pending;        // an unfinished sequence
    uint64_t pending_since = 0; // when its first byte came (ms)
    int utf8_left = 0;
    uint32_t utf8_code = 0;
    int mouse_buttons = 0;

    static constexpr size_t longest = 32; // longer sequences are dropped
    static constexpr uint64_t escape_ms = 50;

    void feed(const std::string &bytes, uint64_t now, std::vector<Event> &out);
    void expire(uint64_t now, std::vector<Event> &out); // a lone Esc after its time-out
    bool waiting() const { return !pending.empty(); }

  private:
    void byte(uint8_t b, uint64_t now, std::vector<Event> &out);
    bool sequence(std::vector<Event> &out); // true when pending was complete
    void character(uint32_t c, bool alt, std::vector<Event> &out);
};

struct Mouse {
    bool installed = false;
    int x = 0, y = 0, buttons = 0;
    int xscale = 8, yscale = 8;
    int xmax = 639, ymax = 199;
    int shown = -1; // the driver's cursor counter: shown when 0
    bool drawn = false;
    uint32_t drawn_at = 0;
    uint16_t saved = 0;
    uint16_t screen_mask = 0x77FF, cursor_mask = 0x7700;
    uint16_t handler_mask = 0;
    uint32_t handler = 0; // far pointer, 0 = none
    std::array<int, 3> presses{}, releases{};
};

// An image file that stands for a disk.
struct Image {
    int fd = -1;
    uint64_t size = 0;
    bool writable = false;
    unsigned heads = 0, sectors = 0, cylinders = 0;
    uint8_t status = 0; // of the last request
    Image() = default;
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    Image(Image &&other) noexcept { *this = std::move(other); }
    Image &operator=(Image &&other) noexcept;
    ~Image();
};
// Opens an image: a regular file only (links followed); throws with a
// message otherwise.  A file without write permission is write protected.
Image open_image(const std::string &path, bool diskette, unsigned heads, unsigned sectors);

// An open file of the DOS file functions.
struct DosFile {
    bool open = false;
    uint16_t first_cluster = 0;
    uint32_t size = 0, position = 0;
};

class Presenter
{
  public:
    virtual ~Presenter() = default;
    virtual void refresh() = 0;
    virtual void set_title(const std::string &title) = 0;
    // Waits for terminal bytes up to ms (-1: no limit); gives what came.
    virtual std::string wait(int ms) = 0;
    // The terminal went away (end of input, a hang-up): the host's Close.
    virtual bool gone() const { return false; }
};
std::unique_ptr<Presenter> make_terminal_presenter(std::string &message);
bool take_close_signal();           // SIGTERM or SIGHUP came since the last call
void set_close_aware(bool enabled); // those signals are the host's Close then
std::string render(Vga &vga, std::vector<uint32_t> &previous, bool full);

struct Machine {
    Options options;
    std::vector<uint8_t> memory;
    Vga vga;
    std::vector<Handler> rom;
    bool interrupts = true;
    std::deque<std::function<void()>> held; // handler calls waiting for sti
    bool calling_handler = false;

    bool virtual_clock = true;
    uint64_t virtual_ms = 0;
    std::chrono::steady_clock::time_point started;
    uint32_t tick_base = 0;   // tick count at boot
    uint64_t tick_offset = 0; // ms from boot when tick_base was set
    std::multimap<uint64_t, std::function<void()>> scheduled;

    Decoder decoder;
    struct Keystroke {
        uint8_t scan, character, flags;
    };
    std::deque<uint8_t> key_flags; // flags of each keystroke in the buffer
    uint8_t held_flags = 0, held_extended = 0;
    Mouse mouse;

    bool close_enabled = false;
    bool close_chosen = false;
    std::deque<int> focus_changes; // 1 in, 2 out
    std::string title;
    std::vector<machine::Wait> waits;
    std::unique_ptr<Presenter> presenter;

    std::vector<Image> hard_disks;
    std::unique_ptr<Image> diskette;
    std::array<DosFile, 20> files; // handles 0-4 are the standard devices

    uint64_t now() const;
    void update_ticks();
    void poll(); // the layer's input poll: terminal bytes, due actions, held calls
    void take(const std::vector<Decoder::Event> &events);
    bool input_waiting() const;
    void call(uint32_t far_pointer, Regs &regs);   // a handler, now or after sti
    void invoke(uint32_t far_pointer, Regs &regs); // a software interrupt: now
    void put_key(uint8_t scan, uint8_t character, uint8_t flags);
    bool peek_key(uint16_t &key);
    uint16_t read_key();
    void host_idle(uint32_t timeout_ms);
    void mouse_event(int buttons, int column, int row);
    void mouse_draw(bool show);
    uint8_t shift_state() const;
};

// The program ends (the break handler's default, a close the program does
// not take): run() catches it and gives the code back.
struct Terminated {
    int code;
};

Machine &the_machine();
bool machine_running();

void int10(Regs &r);
void int16(Regs &r);
void int2f(Regs &r);
void int33(Regs &r);
void int13(Regs &r);
void int21(Regs &r);

} // namespace dos
