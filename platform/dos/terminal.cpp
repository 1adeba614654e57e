// Shows the machine on the user's terminal: the text screen in the
// alternate screen with its colours, characters and cursor, only the cells
// that changed; the terminal's keys, mouse and focus reports as input.  The
// terminal is put back on every way out: a normal end, SIGINT, SIGTERM and
// SIGHUP (unless the program takes them as the host's Close), a fatal
// signal.
#include "machine_internal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace dos
{

namespace
{

// Draws the machine's 80x25 text screen as escape sequences and reads the user's input bytes.
// render turns each cell into a character and two colours and sends those that differ from the
// caller's record of the last drawing. TerminalPresenter puts the terminal into raw mode, draws in
// refresh and collects input in wait. The signal handlers share flags with it: they note a resize
// or a close request for later, or restore the terminal and let the signal end the process. run
// ties it together: options, boot, presenter, program, halt.
std::array<char32_t, 256> standins{};

// Nearest of the 16 text colours for each 6-bit palette value.
struct ColourMap {
    uint8_t of[64];
    ColourMap()
    {
        static const uint8_t codes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
        auto rgb = [](int p, int k) {
            // Each colour has two bits in the value, the strong one in bits 0 to 2 and the weak
            // one in bits 3 to 5: 14h gives red 2, green 1, blue 0.
            int hi = (p >> (2 - k)) & 1, lo = (p >> (5 - k)) & 1;
            return hi * 2 + lo;
        };
        for (int p = 0; p < 64; ++p) {
            int best = 0, dist = 1 << 30;
            for (int c = 0; c < 16; ++c) {
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    int x = rgb(p, k) - rgb(codes[c], k);
                    d += x * x;
                }
                // Strictly less, so a tie goes to the lower colour number. 06h, which is (2,2,0),
                // lies 1 away from colour 6 at (2,1,0) and becomes 6.
                if (d < dist) {
                    dist = d;
                    best = c;
                }
            }
            of[p] = uint8_t(best);
        }
    }
};
const ColourMap colours;
const int ansi_of_cga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

char32_t shown_character(const Vga &v, uint16_t cell)
{
    uint8_t ch = uint8_t(cell), at = uint8_t(cell >> 8);
    const uint8_t *g = v.glyph(ch, at);
    if (std::memcmp(g, rom_glyph(ch), 16) == 0)
        return cp437(ch);
    if (standins[ch])
        return standins[ch];
    for (int r = 0; r < 16; ++r)
        if (g[r])
            return U'?';
    return U' ';
}

void colours_of(const Vga &v, uint8_t at, int &fg, int &bg)
{
    int f = at & 0x0F & (v.present ? v.attr[0x12] : 0x0F);
    int b = at >> 4;
    bool blink = v.present ? (v.attr[0x10] & 0x08) : true;
    // With blinking on, the attribute's top bit is no part of the background: 9Fh gives background
    // 1, not 9.
    if (blink)
        b &= 7;
    fg = v.present ? colours.of[v.attr[f] & 0x3F] : f;
    bg = v.present ? colours.of[v.attr[b] & 0x3F] : b;
}

} // namespace

void set_glyph_standins(const char32_t *table)
{
    if (table)
        std::copy(table, table + 256, standins.begin());
    else
        standins.fill(0);
    if (machine_running())
        the_machine().vga.dirty = true;
}

std::string render(Vga &v, std::vector<uint32_t> &previous, bool full)
{
    // No packed cell can equal FFFFFFFFh, since character and colours fill only bits 0 to 28, so
    // new entries are drawn the first time.
    previous.resize(80 * 25, 0xFFFFFFFF);
    std::string out;
    int last_fg = -1, last_bg = -1, at_row = -1, at_col = -1;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            int i = row * 80 + col;
            uint16_t cell = v.text_cell(i);
            int fg, bg;
            colours_of(v, uint8_t(cell >> 8), fg, bg);
            char32_t c = shown_character(v, cell);
            uint32_t packed = uint32_t(c) | uint32_t(fg) << 21 | uint32_t(bg) << 25;
            if (!full && previous[i] == packed)
                continue;
            previous[i] = packed;
            // The terminal's cursor moves on by itself after a character, so a position is sent
            // only after skipped cells or at the start of a row.
            if (at_row != row || at_col != col)
                out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
            if (fg != last_fg || bg != last_bg) {
                // Foreground 12 on background 1 gives "0;91;44".
                out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi_of_cga[fg & 7]) + ";" +
                       std::to_string((bg & 8 ? 100 : 40) + ansi_of_cga[bg & 7]) + "m";
                last_fg = fg;
                last_bg = bg;
            }
            append_utf8(out, c);
            at_row = row;
            at_col = col + 1;
        }
    // The text cursor as the CRTC has it.
    int start = v.crtc[0x0A], end = v.crtc[0x0B] & 0x1F;
    bool on = v.present ? !(start & 0x20) && (start & 0x1F) <= end : true;
    // Both addresses count cells: a cursor at 0147h with the page at 0 is cell 327, row 4 and
    // column 7, sent as 5;8. This comes after the cells, whose output moves the terminal's cursor.
    int pos = (v.crtc[0x0E] << 8 | v.crtc[0x0F]) - (v.crtc[0x0C] << 8 | v.crtc[0x0D]);
    if (on && pos >= 0 && pos < 2000)
        out += "\x1b[" + std::to_string(pos / 80 + 1) + ";" + std::to_string(pos % 80 + 1) +
               "H\x1b[?25h";
    else
        out += "\x1b[?25l";
    v.dirty = false;
    return out;
}

namespace machine
{

std::string line(int row)
{
    Vga &v = the_machine().vga;
    std::string out;
    for (int col = 0; col < 80; ++col)
        append_utf8(out, shown_character(v, v.text_cell(row * 80 + col)));
    return out;
}

std::string render_terminal(bool full)
{
    static std::vector<uint32_t> previous;
    return render(the_machine().vga, previous, full);
}

} // namespace machine

namespace
{

// What the signal handlers need, kept where they can reach it.
struct termios saved_termios;
bool have_saved = false;
volatile sig_atomic_t close_signal = 0;
volatile sig_atomic_t close_aware = 0;
volatile sig_atomic_t resized = 0;
// Starts at 1, so that nothing is written to a terminal that was never changed.
volatile sig_atomic_t restored = 1;
const char leave_sequence[] = "\x1b[?1004l\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h"
                              "\x1b[?1049l\x1b[23;0t";

void restore_terminal()
{
    if (restored)
        return;
    // Set before the work, so a signal that arrives in the middle does not start it again.
    restored = 1;
    ssize_t ignored = ::write(STDOUT_FILENO, leave_sequence, sizeof leave_sequence - 1);
    (void)ignored;
    if (have_saved)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

void die_with(int sig)
{
    restore_terminal();
    // With the default action back, the raised signal ends the process, and its parent sees which
    // signal it was.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_signal(int sig)
{
    // Only one close request is held. Another one before take_close_signal has fetched it ends the
    // process, so a program that hangs can still be stopped.
    if ((sig == SIGTERM || sig == SIGHUP) && close_aware && !close_signal) {
        close_signal = 1;
        return;
    }
    die_with(sig);
}

void on_winch(int)
{
    // Redrawing allocates memory, which a signal handler must not do, so wait does it later.
    resized = 1;
}

class TerminalPresenter : public Presenter
{
  public:
    bool start(std::string &message)
    {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            message = "standard input and output must be a terminal";
            return false;
        }
        if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) {
            message = std::string("cannot read the terminal's settings: ") + strerror(errno);
            return false;
        }
        have_saved = true;
        struct termios raw = saved_termios;
        // Without ISIG, Ctrl-C arrives as byte 3 and raises no signal; without ICRNL, Enter stays
        // a carriage return.
        raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~tcflag_t(OPOST);
        raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        struct sigaction sa {
        };
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            sigaction(sig, &sa, nullptr);
        sa.sa_handler = on_winch;
        sigaction(SIGWINCH, &sa, nullptr);
        // From here on the handlers restore the terminal. They are installed before its settings
        // change, so a signal they catch does not leave it raw.
        restored = 0;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
        put("\x1b[22;0t\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?1004h\x1b[0m"
            "\x1b[2J");
        return true;
    }

    ~TerminalPresenter() override
    {
        // Done while the handlers still stand. After a failed start, restored is still 1 and
        // nothing is written.
        restore_terminal();
        for (int sig :
             {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGWINCH})
            signal(sig, SIG_DFL);
        close_aware = 0;
        close_signal = 0;
    }

    void refresh() override
    {
        struct winsize ws {
        };
        bool small = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
                     (ws.ws_col < 80 || ws.ws_row < 25);
        resized = 0;
        Vga &v = the_machine().vga;
        if (small) {
            if (!too_small_shown)
                put("\x1b[0m\x1b[2J\x1b[H\x1b[?25lThe terminal is " + std::to_string(ws.ws_col) +
                    "x" + std::to_string(ws.ws_row) + "; this program needs at least 80x25.\r\n");
            too_small_shown = true;
            v.dirty = false;
            return;
        }
        // After the notice or a resize the terminal no longer shows what previous records, so
        // everything is drawn again.
        bool full = too_small_shown || first;
        if (full)
            put("\x1b[0m\x1b[2J");
        too_small_shown = false;
        first = false;
        put(render(v, previous, full));
    }

    void set_title(const std::string &t) override
    {
        std::string out = "\x1b]2;";
        // The title's bytes are code page 437. Control characters become spaces, since one such as
        // BEL would end the sequence early.
        for (char c : t)
            append_utf8(out, cp437(uint8_t(c)) < 0x20 ? U' ' : cp437(uint8_t(c)));
        put(out + "\a");
    }

    std::string wait(int ms) override
    {
        if (resized)
            refresh();
        struct pollfd p {
            STDIN_FILENO, POLLIN, 0
        };
        // After a hang-up poll gets no descriptor and just sleeps for ms; a closed terminal would
        // be ready at once, over and over.
        int n = ::poll(&p, hung_up ? 0 : 1, ms);
        if (resized) {
            resized = 0;
            Vga &v = the_machine().vga;
            v.dirty = true;
            first = true;
            refresh();
        }
        if (n <= 0 || hung_up)
            return {};
        char buf[4096];
        ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        // poll reported something to read, so 0 bytes means that the terminal has gone.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            hung_up = true;
        return got > 0 ? std::string(buf, size_t(got)) : std::string();
    }

    bool gone() const override { return hung_up; }

  private:
    void put(const std::string &s)
    {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(STDOUT_FILENO, s.data() + done, s.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }

    std::vector<uint32_t> previous;
    bool too_small_shown = false;
    bool first = true;
    bool hung_up = false;
};

} // namespace

bool take_close_signal()
{
    if (!close_signal)
        return false;
    close_signal = 0;
    return true;
}

void set_close_aware(bool enabled)
{
    close_aware = enabled;
}

std::unique_ptr<Presenter> make_terminal_presenter(std::string &message)
{
    auto p = std::make_unique<TerminalPresenter>();
    if (!p->start(message))
        return nullptr;
    return p;
}

int run(int argc, char **argv, int (*program)(const std::vector<std::string> &arguments))
{
    Options o;
    std::string message;
    if (!parse_options(argc, argv, o, message)) {
        std::fprintf(stderr, "%s\n%s", message.c_str(), usage(argv[0]).c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(usage(argv[0]).c_str(), stdout);
        return 0;
    }
    try {
        // Boot comes before the presenter, so its error message appears on the normal screen.
        machine::boot(o);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    the_machine().presenter = make_terminal_presenter(message);
    if (!the_machine().presenter) {
        machine::halt();
        std::fprintf(stderr, "%s\n", message.c_str());
        return 2;
    }
    the_machine().poll();
    int code = 0;
    try {
        code = program(o.arguments);
    } catch (const Terminated &t) {
        code = t.code;
    } catch (...) {
        machine::halt();
        throw;
    }
    machine::halt();
    return code;
}

} // namespace dos
