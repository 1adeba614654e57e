// The PC that a DOS program of this system runs on: 1 MiB of real-mode
// memory with the BIOS data area and the interrupt vector table, the VGA
// adapter (registers and its four planes), the BIOS keyboard, a mouse
// driver, the services of a multitasking host, the BIOS disk service and
// the DOS file functions.  The machine is shown on the user's terminal (or
// headless, for tests) and its keyboard and mouse are the terminal's.
//
// A program calls dos::run() from main(); everything below runs on that one
// thread.  The layer calls back into the program only through the vectors
// and handlers the program installed (break, critical error, the mouse
// driver's user handler), and only while interrupts are enabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dos
{

// The registers a software interrupt takes and gives back.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;
    bool zero = false;
    uint8_t al() const { return uint8_t(ax); }
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
};

void int86(int number, Regs &regs);

// Ports, memory (segment:offset, wrapping inside the 1 MiB), interrupts.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peekw(uint16_t seg, uint16_t off);
uint32_t peekd(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void pokew(uint16_t seg, uint16_t off, uint16_t value);
void disable(); // cli: handler calls wait
void enable();  // sti: waiting handler calls run now

// A 64 KiB buffer in conventional memory that the program owns, for the
// services that take a far pointer (titles, disk sectors, file data).
constexpr uint16_t transfer_segment = 0x9000;
void copy_in(uint16_t seg, uint16_t off, const void *data, size_t count);
void copy_out(uint16_t seg, uint16_t off, void *data, size_t count);

// A handler the program stores in the vector table or hands to the mouse
// driver.  The vector table holds a far pointer into the layer's ROM for
// it, as it would on a PC.
using Handler = std::function<void(Regs &)>;
uint32_t far_handler(Handler handler); // segment:offset of a new ROM entry
void setvect(int number, uint32_t far_pointer);
uint32_t getvect(int number);

// A C run-time's view of the DOS file and BIOS disk services (INT 21h and
// INT 13h with a transfer buffer in conventional memory).
int dos_open(const char *name, int mode, int &handle); // 0 or a DOS error code
int dos_read(int handle, void *buffer, unsigned count, unsigned &done);
int dos_close(int handle);
int bios_disk(int command, int drive, int head, int cylinder, int sector, int count,
              void *buffer); // BIOS status in the low byte, 0 = success

// Layer options: what the machine looks like and which image files it
// holds.  parse() answers false with a message for a bad command line.
struct Options {
    enum class Adapter { vga, vga14, plain } adapter = Adapter::vga;
    bool headless = false;
    bool idle_supported = true;
    bool help = false;                   // --help: print the usage and stop
    std::vector<std::string> hard_disks; // 0x80, 0x81, ...
    std::string diskette;                // drive 0x00, DOS drive A:
    unsigned heads = 0, sectors = 0;     // hard-disk geometry, 0 = from the size
    std::vector<std::string> arguments;  // what is left for the program
};
bool parse_options(int argc, char **argv, Options &options, std::string &message);
// The layer's usage text, headed by the program's name (argv[0] without
// its folder).
std::string usage(const char *program);

// Parses the layer options, starts the machine on the terminal and runs
// the program; the terminal is put back however the program ends.
int run(int argc, char **argv, int (*program)(const std::vector<std::string> &arguments));

// The character set of the adapter's font as Unicode.
char32_t cp437(uint8_t c);
void append_utf8(std::string &out, char32_t c);

// A program that loads its own glyphs names what they stand for, so the
// terminal can show them (a table of 256 stand-ins, 0 = the adapter's own).
void set_glyph_standins(const char32_t *table);

namespace machine
{
// The machine's life and what tests see of it.  boot() gives a machine as
// the BIOS leaves it; halt() ends it (the terminal is restored).
void boot(const Options &options);
void halt();
const Options &options();

// Key and mouse input as the terminal gives it (bytes), or as events.
void feed(const std::string &terminal_bytes);
void key(uint8_t scan, uint8_t character, uint8_t shift_flags); // a keystroke
void shift_flags(uint8_t flags, uint8_t extended);              // modifiers held now
void mouse(int buttons, int column, int row);                   // bit 0 left, 1 right, 2 middle
void focus(bool in);
void close_request(); // what SIGTERM and SIGHUP do

// Virtual time (headless): milliseconds since boot.  advance() moves it and
// delivers what falls due; at() schedules terminal bytes for a moment.
uint64_t now_ms();
void advance(uint64_t ms);
void at(uint64_t ms, std::function<void()> action);
void set_ticks(uint32_t ticks);

struct Wait {
    uint32_t timeout_ms;
};
const std::vector<Wait> &waits(); // every idle wait of the host service

// The picture: cell (character, attribute) as the adapter shows it, the
// row as UTF-8, the registers and the planes.
uint16_t cell(int column, int row);
std::string line(int row);
std::string title();
uint8_t crtc(int index);
uint8_t sequencer(int index);
uint8_t graphics(int index);
uint8_t attribute(int index);
uint8_t misc();
const uint8_t *plane(int index); // 65536 bytes
std::vector<uint8_t> snapshot(); // every register and plane byte, to compare

// What the machine asked of the presenter (for tests of the presenter).
std::string render_terminal(bool full);
} // namespace machine

} // namespace dos
