// Memory, the BIOS data area, the vector table and its ROM entries, the
// tick clock, the input poll, the BIOS keyboard service and the services
// of the multitasking host.
#include "machine_internal.h"

#include <climits>
#include <ctime>
#include <stdexcept>

namespace dos
{

namespace
{

// Set by boot() and released by halt(). The free functions of this layer reach it through
// the_machine(), which throws while it is null.
std::unique_ptr<Machine> current;

constexpr uint32_t bda = 0x400;
// As a time-out, all bits set means no end; wait_for_input() turns it into UINT64_MAX.
constexpr uint32_t no_limit = 0xFFFFFFFF;

// Real-mode address, cut to 20 bits: FFFF:0010 wraps to 0. The mask also keeps the result a valid
// index into the 1 MB of memory.
uint32_t linear(uint16_t seg, uint16_t off)
{
    return (uint32_t(seg) * 16 + off) & 0xFFFFF;
}

} // namespace

Machine &the_machine()
{
    if (!current)
        throw std::logic_error("the DOS machine has not been booted");
    return *current;
}

bool machine_running()
{
    return current != nullptr;
}

// Milliseconds since boot. In virtual time the value stands still until some code raises
// virtual_ms.
uint64_t Machine::now() const
{
    if (virtual_clock)
        return virtual_ms;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count());
}

void Machine::update_ticks()
{
    // Multiplies before it divides, so that part seconds count: 1000 ms after tick_offset gives 18
    // ticks.
    uint64_t ticks = tick_base + (now() - tick_offset) * ticks_per_day / 86400000;
    // Past midnight the rollover flag at 0040:0070 is set, and base and offset move together to
    // the new day. Moving one without the other would count the elapsed time twice or lose it.
    if (ticks >= ticks_per_day) {
        memory[bda + 0x70] = 1;
        ticks %= ticks_per_day;
        tick_base = uint32_t(ticks);
        tick_offset = now();
    }
    uint32_t t = uint32_t(ticks);
    for (int i = 0; i < 4; ++i)
        memory[bda + 0x6C + i] = uint8_t(t >> (8 * i));
}

// Keys may wait in the buffer long after Shift or Ctrl was let go. The flags stored with the
// oldest waiting key are therefore merged in, and a program that looks at them just before it
// takes that key sees the right state.
uint8_t Machine::shift_state() const
{
    return uint8_t(held_flags | (key_flags.empty() ? 0 : key_flags.front()));
}

// The buffer is a ring of 16 two-byte slots at 0040:001E to 0040:003D. Equal head and tail mean
// empty, so one slot stays free and 15 keys fit.
void Machine::put_key(uint8_t scan, uint8_t character, uint8_t flags)
{
    uint16_t head = uint16_t(memory[bda + 0x1A] | memory[bda + 0x1B] << 8);
    uint16_t tail = uint16_t(memory[bda + 0x1C] | memory[bda + 0x1D] << 8);
    // The tail after this key. From the last slot, 0x3C, it wraps to 0x1E.
    uint16_t next = uint16_t(tail + 2 >= 0x3E ? 0x1E : tail + 2);
    if (next == head)
        return; // buffer full: the keystroke is lost, as on a PC
    memory[bda + tail] = character;
    memory[bda + tail + 1] = scan;
    memory[bda + 0x1C] = uint8_t(next);
    memory[bda + 0x1D] = uint8_t(next >> 8);
    // Pushed only once the key is stored, so that the flag queue keeps step with the buffer.
    key_flags.push_back(flags);
    memory[bda + 0x17] = shift_state();
}

// Leaves the key in the buffer. The character comes in the low byte and the scan code in the high
// byte; with an empty buffer key is not touched.
bool Machine::peek_key(uint16_t &key)
{
    uint16_t head = uint16_t(memory[bda + 0x1A] | memory[bda + 0x1B] << 8);
    uint16_t tail = uint16_t(memory[bda + 0x1C] | memory[bda + 0x1D] << 8);
    if (head == tail)
        return false;
    key = uint16_t(memory[bda + head] | memory[bda + head + 1] << 8);
    return true;
}

// Gives 0 at once when the buffer is empty. A caller that has to wait loops on peek_key() first,
// as int16() does.
uint16_t Machine::read_key()
{
    uint16_t key = 0;
    if (!peek_key(key))
        return 0;
    uint16_t head = uint16_t(memory[bda + 0x1A] | memory[bda + 0x1B] << 8);
    head = uint16_t(head + 2 >= 0x3E ? 0x1E : head + 2);
    memory[bda + 0x1A] = uint8_t(head);
    memory[bda + 0x1B] = uint8_t(head >> 8);
    if (!key_flags.empty())
        key_flags.pop_front();
    // The front of key_flags has changed, so the flag byte in the BIOS data area has to follow.
    memory[bda + 0x17] = shift_state();
    return key;
}

// Entry for hardware-like calls such as mouse and break handlers. They run now or are queued for
// poll(), so a caller must not count on results in regs.
void Machine::call(uint32_t far_pointer, Regs &regs)
{
    uint32_t off = far_pointer & 0xFFFF;
    // Only pointers made by far_handler() are callable: segment F000, offset 1000h plus an index
    // into rom.
    if ((far_pointer >> 16) != rom_segment || off < rom_entries || off - rom_entries >= rom.size())
        return; // nothing there: the call returns at once
    // A copy, because the handler may itself call far_handler(), and a growing rom would move its
    // elements while one of them runs.
    Handler h = rom[off - rom_entries];
    // With interrupts off or another handler active, the call is kept with its own copy of the
    // registers. Handlers called this way therefore do not nest.
    if (!interrupts || calling_handler) {
        held.push_back([h, regs]() mutable { h(regs); });
        return;
    }
    calling_handler = true;
    // A handler may end the program by throwing Terminated. The flag has to be cleared on that way
    // out too, or later calls would only be queued.
    try {
        h(regs);
    } catch (...) {
        calling_handler = false;
        throw;
    }
    calling_handler = false;
}

// Unlike call(), this ignores the interrupt flag and an active handler: a software interrupt runs
// at once and hands its results back in regs.
void Machine::invoke(uint32_t far_pointer, Regs &regs)
{
    uint32_t off = far_pointer & 0xFFFF;
    if ((far_pointer >> 16) != rom_segment || off < rom_entries || off - rom_entries >= rom.size())
        return;
    Handler h = rom[off - rom_entries];
    h(regs);
}

void Machine::take(const std::vector<Decoder::Event> &events)
{
    for (const auto &e : events) {
        switch (e.kind) {
        case Decoder::Event::key:
            put_key(e.scan, e.character, e.flags);
            // The key is already in the buffer when the vector is called. The vector is looked up
            // each time, so a handler the program has set replaces the default one, which throws
            // Terminated.
            if (e.character == 0x03 && e.scan == 0x2E) {
                Regs r;
                call(getvect(0x23), r); // Ctrl-C reaches the break vector
            }
            break;
        case Decoder::Event::mouse:
            mouse_event(e.buttons, e.column, e.row);
            break;
        case Decoder::Event::focus_in:
            focus_changes.push_back(1);
            break;
        case Decoder::Event::focus_out:
            focus_changes.push_back(2);
            break;
        }
    }
}

// The services call this on entry, and time and input move forward here. Scheduled actions and
// held handlers run inside it, so the state of the machine may differ after any call.
void Machine::poll()
{
    std::vector<Decoder::Event> events;
    if (presenter) {
        // A wait of 0 ms only collects what has already arrived.
        std::string bytes = presenter->wait(0);
        if (!bytes.empty())
            decoder.feed(bytes, now(), events);
    }
    // Comes after the feed, so that bytes which complete a pending sequence count before its
    // time-out is judged.
    decoder.expire(now(), events);
    take(events);
    // take_close_signal() stands first because it uses the signal up: it is taken even when the
    // program has not enabled close.
    if (take_close_signal() && close_enabled)
        close_chosen = true;
    // A vanished terminal counts as a close. A program that has not enabled close is ended with
    // code 3, and one that has is told through AX = 168Fh.
    if (presenter && presenter->gone() && !close_chosen) {
        if (!close_enabled)
            throw Terminated{3};
        close_chosen = true;
    }
    while (!scheduled.empty() && scheduled.begin()->first <= now()) {
        auto action = scheduled.begin()->second;
        // Erased before it runs, so that an action which polls or schedules another does not start
        // itself again. The map is ordered by time, and equal times run in the order they were
        // added.
        scheduled.erase(scheduled.begin());
        action();
    }
    // The test of calling_handler keeps a poll made from inside a handler from starting a second
    // one.
    if (interrupts && !calling_handler)
        while (!held.empty()) {
            auto h = held.front();
            held.pop_front();
            // While this is set, calls the handler causes go to the back of held, and this same
            // loop runs them afterwards.
            calling_handler = true;
            h();
            calling_handler = false;
        }
    update_ticks();
    memory[bda + 0x17] = shift_state();
    if (presenter && vga.dirty)
        presenter->refresh();
}

// Tells whether a wait should end. A mouse event counts only through the handler call it left in
// held.
bool Machine::input_waiting() const
{
    uint16_t head = uint16_t(memory[bda + 0x1A] | memory[bda + 0x1B] << 8);
    uint16_t tail = uint16_t(memory[bda + 0x1C] | memory[bda + 0x1D] << 8);
    return head != tail || !held.empty() || close_chosen || !focus_changes.empty();
}

// Waits for input or the time-out; in virtual time the clock jumps to the
// next thing that is due.
static void wait_for_input(Machine &m, uint32_t timeout_ms)
{
    // Input that is already there ends the wait before any time passes.
    m.poll();
    if (m.input_waiting())
        return;
    uint64_t start = m.now();
    uint64_t until = timeout_ms == no_limit ? UINT64_MAX : start + timeout_ms;
    if (m.virtual_clock) {
        // Takes the earliest of time-out, scheduled action and pending Esc. At 1000 with a
        // time-out of 500 and an action due at 1200, the clock jumps to 1200.
        uint64_t next = until;
        if (!m.scheduled.empty())
            next = std::min(next, m.scheduled.begin()->first);
        if (m.decoder.waiting())
            next = std::min(next, m.decoder.pending_since + Decoder::escape_ms);
        // No time-out, nothing scheduled and no pending sequence: virtual time has nowhere to go,
        // and the wait would hang.
        if (next == UINT64_MAX)
            throw std::runtime_error("the DOS program waits for input that never comes");
        // The maximum keeps the clock from running backwards. There is one jump per call, so this
        // may return without input and the caller has to look again.
        m.virtual_ms = std::max(m.virtual_ms, next);
        m.poll();
        return;
    }
    for (;;) {
        uint64_t now = m.now();
        if (now >= until)
            break;
        // The presenter takes an int with -1 for no limit, so longer waits are cut to INT_MAX and
        // the loop goes round again.
        int ms = until == UINT64_MAX ? -1 : int(std::min<uint64_t>(until - now, INT_MAX));
        // An unfinished sequence may be a lone Esc. The wait is then at most 50 ms, so that poll()
        // can let it expire.
        if (m.decoder.waiting())
            ms = ms < 0 ? int(Decoder::escape_ms) : std::min(ms, int(Decoder::escape_ms));
        std::vector<Decoder::Event> events;
        std::string bytes = m.presenter ? m.presenter->wait(ms) : std::string();
        m.decoder.feed(bytes, m.now(), events);
        m.take(events);
        m.poll();
        // Bytes end the wait even when they made no complete key.
        if (m.input_waiting() || !bytes.empty())
            break;
    }
}

// Each request is logged for machine::waits(), also one that returns at once.
void Machine::host_idle(uint32_t timeout_ms)
{
    waits.push_back({timeout_ms});
    wait_for_input(*this, timeout_ms);
}

// BIOS keyboard service.
void int16(Regs &r)
{
    Machine &m = the_machine();
    m.poll();
    uint16_t key = 0;
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        // A loop, because the wait also ends for focus changes, a close or a mere time step, none
        // of which brings a key.
        while (!m.peek_key(key))
            wait_for_input(m, no_limit);
        key = m.read_key();
        // The older function hides the E0h mark of the extended keys: 48E0h becomes 4800h.
        // Function 10h passes it on.
        if (r.ah() == 0x00 && (key & 0xFF) == 0xE0)
            key &= 0xFF00;
        r.ax = key;
        break;
    case 0x01:
    case 0x11:
        r.zero = !m.peek_key(key);
        // r.zero is already set, so a key that this extra poll brings in is reported by the next
        // call.
        if (r.zero && m.virtual_clock && !m.options.idle_supported) {
            // A program that cannot give up its time slice polls; its loop
            // takes time.
            ++m.virtual_ms;
            m.poll();
        }
        // AX is changed only when there is a key, and the key stays in the buffer.
        if (!r.zero) {
            if (r.ah() == 0x01 && (key & 0xFF) == 0xE0)
                key &= 0xFF00;
            r.ax = key;
        }
        break;
    case 0x02:
        r.set_al(m.shift_state());
        break;
    case 0x12: {
        uint8_t s = m.shift_state();
        r.set_al(s);
        uint8_t ext = m.held_extended;
        if (s & 0x04)
            ext |= 0x01; // left Ctrl
        if (s & 0x08)
            ext |= 0x02; // left Alt
        r.set_ah(ext);
        break;
    }
    case 0x05:
        // CH holds the scan code and CL the character. The key goes in without shift flags.
        m.put_key(uint8_t(r.cx >> 8), uint8_t(r.cx), 0);
        r.set_al(0);
        break;
    }
}

// The multitasking host (INT 2Fh, AH = 16h).  On this machine AX = 1680h
// takes its time-out in CX:DX (milliseconds, all bits set: none), and
// AX = 16F0h tells whether the terminal gained (1) or lost (2) the focus.
void int2f(Regs &r)
{
    Machine &m = the_machine();
    switch (r.ax) {
    case 0x1680:
        if (!m.options.idle_supported)
            return; // AL stays 80h: not supported
        // CX is the high word: CX = 0 and DX = 03E8h wait up to 1000 ms.
        m.host_idle(uint32_t(r.cx) << 16 | r.dx);
        r.set_al(0);
        break;
    case 0x168E:
        if (r.dx == 0) {
            std::string t;
            // Reads the title at ES:DI up to its zero byte, 256 characters at most, so that a
            // missing terminator cannot run on through memory.
            for (uint16_t i = 0; i < 256; ++i) {
                uint8_t c = peekb(r.es, uint16_t(r.di + i));
                if (!c)
                    break;
                t += char(c);
            }
            m.title = t;
            if (m.presenter)
                m.presenter->set_title(t);
            r.ax = 1;
        }
        break;
    case 0x168F:
        m.poll();
        switch (r.dh()) {
        case 0x00:
            // Bit 0 of DL turns close handling on or off. The signal side is told too, so that
            // both treat a close alike.
            m.close_enabled = r.dl() & 1;
            set_close_aware(m.close_enabled);
            r.ax = 0;
            break;
        case 0x01:
            // AX = 0 reports a close that was chosen; otherwise AX keeps the function number.
            // Asking does not clear the state, which DH = 02h and 03h do.
            r.ax = m.close_chosen ? 0 : 0x168F;
            break;
        case 0x02:
            m.close_chosen = false;
            r.ax = 0;
            break;
        case 0x03:
            m.close_chosen = false;
            r.ax = 0;
            break;
        }
        break;
    case 0x16F0:
        m.poll();
        r.bx = 0;
        // One change per call, oldest first. BX = 0 means that none is left.
        if (!m.focus_changes.empty()) {
            r.bx = uint16_t(m.focus_changes.front());
            m.focus_changes.pop_front();
        }
        break;
    }
}

// The listed numbers go straight to their services, so setvect() on one of them does not change
// what int86() does. Other numbers go through the vector table.
void int86(int number, Regs &regs)
{
    switch (number) {
    case 0x10:
        int10(regs);
        break;
    case 0x13:
        int13(regs);
        break;
    case 0x16:
        int16(regs);
        break;
    case 0x21:
        int21(regs);
        break;
    case 0x2F:
        int2f(regs);
        break;
    case 0x33:
        int33(regs);
        break;
    default:
        the_machine().invoke(getvect(number), regs);
        break;
    }
}

uint8_t inp(uint16_t port)
{
    return the_machine().vga.in(port);
}
void outp(uint16_t port, uint8_t value)
{
    the_machine().vga.out(port, value);
}

uint8_t peekb(uint16_t seg, uint16_t off)
{
    Machine &m = the_machine();
    uint32_t a = linear(seg, off);
    if (m.vga.decodes(a))
        return m.vga.read(a);
    // The tick count and midnight flag are brought up to date on reading, so that a loop watching
    // them sees time pass without calling a service.
    if (a >= bda + 0x6C && a <= bda + 0x70)
        m.update_ticks();
    return m.memory[a];
}

// The offset wraps inside the segment: at FFFFh the high byte comes from offset 0.
uint16_t peekw(uint16_t seg, uint16_t off)
{
    return uint16_t(peekb(seg, off) | peekb(seg, uint16_t(off + 1)) << 8);
}

uint32_t peekd(uint16_t seg, uint16_t off)
{
    return uint32_t(peekw(seg, off)) | uint32_t(peekw(seg, uint16_t(off + 2))) << 16;
}

// The adapter gets first claim on the address. What it does not decode from A0000h up is dropped,
// and the rest is plain memory.
void pokeb(uint16_t seg, uint16_t off, uint8_t value)
{
    Machine &m = the_machine();
    uint32_t a = linear(seg, off);
    if (m.vga.decodes(a))
        m.vga.write(a, value);
    else if (a >= 0xA0000)
        return; // no memory there (adapter windows not decoded, ROM)
    else
        m.memory[a] = value;
}

void pokew(uint16_t seg, uint16_t off, uint16_t value)
{
    pokeb(seg, off, uint8_t(value));
    pokeb(seg, uint16_t(off + 1), uint8_t(value >> 8));
}

// Goes through pokeb() byte by byte, so that a copy into video memory reaches the adapter. The
// offset wraps at 64 KB within the same segment.
void copy_in(uint16_t seg, uint16_t off, const void *data, size_t count)
{
    auto p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < count; ++i)
        pokeb(seg, uint16_t(off + i), p[i]);
}

void copy_out(uint16_t seg, uint16_t off, void *data, size_t count)
{
    auto p = static_cast<uint8_t *>(data);
    for (size_t i = 0; i < count; ++i)
        p[i] = peekb(seg, uint16_t(off + i));
}

void disable()
{
    the_machine().interrupts = false;
}
// The poll runs the handler calls that were held while interrupts were off, before control returns
// to the program.
void enable()
{
    Machine &m = the_machine();
    m.interrupts = true;
    m.poll();
}

// The pointer is made from the index in rom, so entries must keep their places. The first one,
// made by boot(), is F000:1000.
uint32_t far_handler(Handler handler)
{
    Machine &m = the_machine();
    m.rom.push_back(std::move(handler));
    return rom_segment << 16 | uint32_t(rom_entries + m.rom.size() - 1);
}

// Each vector takes four bytes, offset before segment, both low byte first: vector 23h lies at
// address 8Ch.
void setvect(int number, uint32_t far_pointer)
{
    Machine &m = the_machine();
    uint32_t a = uint32_t(number & 0xFF) * 4;
    m.memory[a] = uint8_t(far_pointer);
    m.memory[a + 1] = uint8_t(far_pointer >> 8);
    m.memory[a + 2] = uint8_t(far_pointer >> 16);
    m.memory[a + 3] = uint8_t(far_pointer >> 24);
}

uint32_t getvect(int number)
{
    Machine &m = the_machine();
    uint32_t a = uint32_t(number & 0xFF) * 4;
    // The top byte is widened before the shift, since F0h shifted by 24 does not fit a signed int.
    return uint32_t(m.memory[a] | m.memory[a + 1] << 8 | m.memory[a + 2] << 16 |
                    uint32_t(m.memory[a + 3]) << 24);
}

namespace machine
{

void boot(const Options &options)
{
    // The old machine goes first. If an image then fails to open, the exception leaves no machine
    // running instead of a half-built one.
    current.reset();
    auto fresh = std::make_unique<Machine>();
    Machine &m = *fresh;
    m.options = options;
    m.memory.assign(memory_size, 0);
    bool fourteen = options.adapter == Options::Adapter::vga14;
    m.vga.reset(fourteen, options.adapter != Options::Adapter::plain);
    for (const auto &path : options.hard_disks)
        m.hard_disks.push_back(open_image(path, false, options.heads, options.sectors));
    if (!options.diskette.empty())
        m.diskette = std::make_unique<Image>(open_image(options.diskette, true, 0, 0));
    // Has to come before far_handler() and setvect() below, which find the machine through
    // current. The reference m stays valid, as only ownership moves.
    current = std::move(fresh);
    m.virtual_clock = options.headless;
    m.started = std::chrono::steady_clock::now();
    // The tick count starts from the local time of day: noon gives 786520. In virtual time it
    // starts from 0, so runs do not depend on the hour.
    if (!m.virtual_clock) {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        uint64_t seconds = uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
        m.tick_base = uint32_t(seconds * ticks_per_day / 86400);
    }
    auto w16 = [&](uint32_t a, uint16_t v) {
        m.memory[a] = uint8_t(v);
        m.memory[a + 1] = uint8_t(v >> 8);
    };
    w16(bda + 0x10, uint16_t(0x0020 | (options.diskette.empty() ? 0 : 1)));
    w16(bda + 0x13, 640);
    // Head and tail must both point to the first slot before any key arrives. The zeroed memory
    // would place the ring at the start of the data area.
    w16(bda + 0x1A, 0x1E);
    w16(bda + 0x1C, 0x1E);
    // Start and end of the keyboard ring, for programs that read them. put_key() and read_key()
    // use fixed bounds, so changing these words does not move the ring.
    w16(bda + 0x80, 0x1E);
    w16(bda + 0x82, 0x3E);
    m.memory[bda + 0x49] = 3;
    w16(bda + 0x4A, 80);
    w16(bda + 0x4C, 4096);
    w16(bda + 0x60, fourteen ? 0x0B0C : 0x0D0E);
    w16(bda + 0x63, 0x3D4);
    m.memory[bda + 0x65] = 0x29;
    m.memory[bda + 0x75] = uint8_t(options.hard_disks.size());
    m.memory[bda + 0x84] = 24;
    m.memory[bda + 0x85] = fourteen ? 14 : 16;
    m.memory[bda + 0x96] = 0x10;
    m.update_ticks();

    // Every vector leads to a ROM entry that returns; the break handler
    // ends the program, the critical-error handler answers "fail".
    uint32_t ret = far_handler([](Regs &) {});
    // Fills the whole table first; the two special handlers below then replace their entries.
    for (int i = 0; i < 256; ++i)
        setvect(i, ret);
    setvect(0x23, far_handler([](Regs &) { throw Terminated{3}; }));
    setvect(0x24, far_handler([](Regs &r) { r.set_al(3); }));
}

void halt()
{
    current.reset();
}
const Options &options()
{
    return the_machine().options;
}

// Takes the same way as terminal input, but does not poll. A lone Esc therefore stays pending
// until a later poll lets it expire.
void feed(const std::string &terminal_bytes)
{
    Machine &m = the_machine();
    std::vector<Decoder::Event> events;
    m.decoder.feed(terminal_bytes, m.now(), events);
    m.take(events);
}

// Goes past the decoder and take(), so a Ctrl-C given here lands in the buffer without calling the
// break vector.
void key(uint8_t scan, uint8_t character, uint8_t flags)
{
    the_machine().put_key(scan, character, flags);
}

// Sets the keys held down now, apart from the flags stored with each keystroke.
void shift_flags(uint8_t flags, uint8_t extended)
{
    Machine &m = the_machine();
    m.held_flags = flags;
    m.held_extended = extended;
    m.memory[bda + 0x17] = m.shift_state();
}

void mouse(int buttons, int column, int row)
{
    the_machine().mouse_event(buttons, column, row);
}
void focus(bool in)
{
    the_machine().focus_changes.push_back(in ? 1 : 2);
}

void close_request()
{
    Machine &m = the_machine();
    if (m.close_enabled)
        m.close_chosen = true;
    else
        throw Terminated{3};
}

uint64_t now_ms()
{
    return the_machine().now();
}

// Stops at each due action on the way, so that the action sees its own time in now(). One that
// schedules another before the end gets that one run too.
void advance(uint64_t ms)
{
    Machine &m = the_machine();
    uint64_t until = m.now() + ms;
    while (!m.scheduled.empty() && m.scheduled.begin()->first <= until) {
        m.virtual_ms = std::max(m.virtual_ms, m.scheduled.begin()->first);
        m.poll();
    }
    m.virtual_ms = until;
    m.poll();
}

// The time is absolute on the clock of now(), not a delay.
void at(uint64_t ms, std::function<void()> action)
{
    the_machine().scheduled.emplace(ms, action);
}

void set_ticks(uint32_t ticks)
{
    Machine &m = the_machine();
    m.tick_base = ticks % ticks_per_day;
    // The new count holds from this moment; an old offset would add the time already elapsed.
    m.tick_offset = m.now();
    m.update_ticks();
}

const std::vector<Wait> &waits()
{
    return the_machine().waits;
}

uint16_t cell(int column, int row)
{
    return the_machine().vga.text_cell(row * 80 + column);
}
std::string title()
{
    return the_machine().title;
}
// This and the next accessors read the register files directly, without touching the index
// registers or the flip-flop as port reads could. An index out of range throws.
uint8_t crtc(int index)
{
    return the_machine().vga.crtc.at(size_t(index));
}
uint8_t sequencer(int index)
{
    return the_machine().vga.seq.at(size_t(index));
}
uint8_t graphics(int index)
{
    return the_machine().vga.gfx.at(size_t(index));
}
uint8_t attribute(int index)
{
    return the_machine().vga.attr.at(size_t(index));
}
uint8_t misc()
{
    return the_machine().vga.misc;
}
// Points into the live plane, so it must not be kept across halt() or a new boot().
const uint8_t *plane(int index)
{
    return the_machine().vga.planes.at(size_t(index)).data();
}

// Fixed order: 61 register bytes, the four planes, then the glyph height from the BIOS data area.
// Two snapshots can be compared byte by byte; index registers and flip-flop are left out.
std::vector<uint8_t> snapshot()
{
    Vga &v = the_machine().vga;
    std::vector<uint8_t> s;
    s.push_back(v.misc);
    s.insert(s.end(), v.seq.begin(), v.seq.end());
    s.insert(s.end(), v.crtc.begin(), v.crtc.end());
    s.insert(s.end(), v.gfx.begin(), v.gfx.end());
    s.insert(s.end(), v.attr.begin(), v.attr.end());
    for (auto &p : v.planes)
        s.insert(s.end(), p.begin(), p.end());
    s.push_back(the_machine().memory[bda + 0x85]);
    return s;
}

} // namespace machine

} // namespace dos
