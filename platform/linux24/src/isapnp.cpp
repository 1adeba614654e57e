// The ISA Plug and Play layer: isolation at boot, resource data, logical
// devices with their options, the automatic choice and the programming of
// the cards through the auto-configuration ports.
#include "linux24/isapnp.h"
#include "core.h"
#include "linux24/machine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace linux24::detail
{

namespace
{

constexpr unsigned short kAddress = 0x279;
constexpr unsigned short kWriteData = 0xA79;
// The cards are told this port as its value shifted right by two, so its two low bits must both be
// set: 0x20B is sent as 0x82, and 0x82 << 2 with both low bits set gives 0x20B again.
constexpr unsigned short kReadData = 0x20B;
// Bounds the read of a card that never sends an end tag; reaching it without one counts as damaged
// data.
constexpr size_t kResourceLimit = 4096;

struct PortOption {
    unsigned min, max, align, length;
};
// One complete way to configure a logical device. Position matters: entry i of each list belongs
// to resource entry i of the device and to its i-th register group.
struct OptionSet {
    std::vector<PortOption> ports;
    std::vector<unsigned> irqs; // masks
    std::vector<unsigned> dmas;
};

// The public record together with the options behind it; options[k] belongs to pub.devs[k].
// Outside callers hold pointers into `pub`, and card_of() finds the way back by comparing its
// address.
struct Card {
    isapnp_card pub{};
    std::vector<OptionSet> options[ISAPNP_MAX_DEVS];
};
// Held through unique_ptr so that a card keeps its address while the vector grows: each device's
// `card` pointer and the pointers given to drivers depend on it.
std::vector<std::unique_ptr<Card>> cards;

void write_address(unsigned char v)
{
    linux24_outb(v, kAddress);
}
void write_byte(unsigned char reg, unsigned char v)
{
    write_address(reg);
    linux24_outb(v, kWriteData);
}
// Reading register 0x04 takes the next byte of the card's resource stream, so the order of such
// calls is the order of the data.
unsigned char read_byte(unsigned char reg)
{
    write_address(reg);
    return linux24_inb(kReadData);
}

// Takes the cards out of the wait-for-key state; they ignore configuration writes until the whole
// sequence has arrived. The two zero writes reset the cards' own sequence generators. Each
// following value shifts right and feeds bit 0 xor bit 1 into bit 7: 0x6A gives 0xB5, then 0xDA.
void send_key()
{
    write_address(0);
    write_address(0);
    unsigned char v = 0x6A;
    for (int i = 0; i < 32; ++i) {
        write_address(v);
        v = (unsigned char)((v >> 1) | (((v ^ (v >> 1)) & 1) << 7));
    }
}

// Closes what send_key() opened, so that later writes to the address port do not reconfigure a
// card. Every path that sent the key has to end here, failures included.
void wait_for_key()
{
    write_byte(0x02, 0x02);
}

// Builds the value bytewise, so `p` needs no alignment: 0x20, 0x02 gives 0x0220.
unsigned short word_le(const unsigned char *p)
{
    return (unsigned short)(p[0] | (p[1] << 8));
}

void log_card(int csn, const char *what)
{
    char line[96];
    std::snprintf(line, sizeof line, "isapnp: card %d: %s, skipped", csn, what);
    log_line(3, line);
}

// Reads and checks one card's resource data; false when it is damaged.
bool read_card(Card &c, int csn)
{
    // Wakes the card with this select number and puts the others to sleep. The key must have been
    // sent before.
    write_byte(0x03, (unsigned char)csn);
    std::vector<unsigned char> data;
    bool ended = false;
    unsigned char header[9];
    // The nine bytes of serial identifier come ahead of the resource data and must be consumed, or
    // the first tag would be read from the wrong place. The ninth, its checksum, was compared
    // during isolation.
    for (unsigned char &b : header)
        b = read_byte(0x04);
    while (data.size() < kResourceLimit && !ended) {
        // Bit 0 of the status register says a resource byte is ready. It is looked at once per
        // item, and a card that is not ready fails the read instead of holding up the boot.
        if (!(read_byte(0x05) & 1))
            return false;
        unsigned char tag = read_byte(0x04);
        data.push_back(tag);
        size_t len;
        // Bit 7 marks a large item with a 16-bit length. Otherwise the tag holds both type and
        // length: 0x47 is type 8 with 7 bytes, and 0x79 is the end tag, type 15, with one checksum
        // byte.
        if (tag & 0x80) {
            // The two initialisers run left to right, so the low byte is taken from the stream
            // first.
            unsigned char lo = read_byte(0x04), hi = read_byte(0x04);
            data.push_back(lo);
            data.push_back(hi);
            len = size_t(lo | (hi << 8));
        } else {
            len = tag & 7;
            ended = ((tag >> 3) & 0x0F) == 0x0F;
        }
        // Runs for the end tag too, which brings in the checksum byte tested below.
        for (size_t i = 0; i < len && data.size() < kResourceLimit; ++i)
            data.push_back(read_byte(0x04));
    }
    if (!ended)
        return false;
    // With the checksum included, the bytes of intact data add up to 0 modulo 256.
    if (data.back() != 0) { // a zero checksum is not checked
        unsigned char sum = 0;
        for (unsigned char b : data)
            sum = (unsigned char)(sum + b);
        if (sum != 0)
            return false;
    }
    isapnp_card &pub = c.pub;
    pub.vendor = word_le(header);
    pub.device = word_le(header + 2);
    // The top byte is widened to unsigned before the shift, since shifting it by 24 as an int
    // could reach the sign bit.
    pub.serial =
        unsigned(header[4] | (header[5] << 8) | (header[6] << 16)) | (unsigned(header[7]) << 24);
    pub.number = (unsigned char)csn;
    std::snprintf(pub.name, sizeof pub.name, "Plug and Play card %d", csn);

    isapnp_dev *dev = nullptr;
    std::vector<OptionSet> *sets = nullptr;
    // Collects what applies to the device whichever dependent function is chosen.
    OptionSet independent;
    bool dependent = false;
    // Closes the current device by putting the independent options in front of each dependent set.
    // A device with one common interrupt mask and two port choices ends with two sets, each
    // holding the mask and one choice. A device without dependent functions gets the independent
    // set alone, so no finished device is left without a set.
    auto finish_device = [&] {
        if (!dev)
            return;
        if (sets->empty())
            sets->push_back(independent);
        else
            for (OptionSet &s : *sets) {
                s.ports.insert(s.ports.begin(), independent.ports.begin(), independent.ports.end());
                s.irqs.insert(s.irqs.begin(), independent.irqs.begin(), independent.irqs.end());
                s.dmas.insert(s.dmas.begin(), independent.dmas.begin(), independent.dmas.end());
            }
    };
    for (size_t i = 0; i < data.size();) {
        unsigned char tag = data[i];
        size_t len, body;
        unsigned type;
        if (tag & 0x80) {
            len = word_le(&data[i + 1]);
            body = i + 3;
            type = tag;
        } else {
            len = tag & 7;
            body = i + 1;
            type = (tag >> 3) & 0x0F;
        }
        // An item reaching past the data that was read fails the whole card before its body is
        // used.
        if (body + len > data.size())
            return false;
        const unsigned char *p = &data[body];
        // Options go to the newest dependent set while one is open, otherwise to the independent
        // set. Before the first logical device there is no target, and they are dropped.
        OptionSet *target = dev ? (dependent ? &sets->back() : &independent) : nullptr;
        switch (type) {
        case 0x02: // logical device id
            if (len < 4 || pub.ndevs >= ISAPNP_MAX_DEVS)
                return false;
            // The previous device must be closed while `sets` and `independent` still belong to
            // it.
            finish_device();
            dev = &pub.devs[pub.ndevs];
            sets = &c.options[pub.ndevs];
            dev->number = (unsigned char)pub.ndevs++;
            dev->vendor = word_le(p);
            dev->function = word_le(p + 2);
            // The card's name serves until the device brings a name item of its own.
            std::snprintf(dev->name, sizeof dev->name, "%s", pub.name);
            independent = OptionSet{};
            dependent = false;
            break;
        case 0x04: // interrupt
            if (len < 2)
                return false;
            if (target)
                target->irqs.push_back(word_le(p));
            break;
        case 0x05: // DMA
            if (len < 2)
                return false;
            if (target)
                target->dmas.push_back(p[0]);
            break;
        case 0x06: // start of a dependent function
            if (dev) {
                sets->push_back(OptionSet{});
                dependent = true;
            }
            break;
        // Ends the dependent functions; options that follow are independent again and reach every
        // set through finish_device().
        case 0x07:
            dependent = false;
            break;
        case 0x08: // I/O range
            if (len < 7)
                return false;
            // A step of 0 is stored as 1, because choose() divides by it and advances its search
            // with it.
            if (target)
                target->ports.push_back(
                    PortOption{word_le(p + 1), word_le(p + 3), p[5] ? p[5] : 1u, p[6]});
            break;
        case 0x09: // fixed I/O
            if (len < 3)
                return false;
            if (target) {
                // Fixed ranges carry a 10-bit address. Equal minimum and maximum leave choose() a
                // single base to try.
                unsigned base = word_le(p) & 0x3FF;
                target->ports.push_back(PortOption{base, base, 1, p[2]});
            }
            break;
        case 0x82: { // name
            char *name = dev ? dev->name : pub.name;
            size_t n = len < 47 ? len : 47;
            std::memcpy(name, p, n);
            name[n] = '\0';
            while (n && name[n - 1] == ' ')
                name[--n] = '\0';
            if (!dev)
                for (int k = 0; k < pub.ndevs; ++k)
                    std::snprintf(pub.devs[k].name, sizeof pub.devs[k].name, "%s", name);
            break;
        }
        default:
            break;
        }
        i = body + len;
    }
    finish_device();
    // Picks up devices that are already active, so that their ranges and lines count as taken when
    // others are activated.
    for (int k = 0; k < pub.ndevs; ++k) {
        isapnp_dev &d = pub.devs[k];
        d.card = &pub;
        // Selects the logical device; registers from 0x30 up then refer to it.
        write_byte(0x07, d.number);
        d.active = read_byte(0x30) & 1;
        if (!d.active)
            continue;
        // The registers hold bases but no lengths, so the lengths come from the first option set.
        // finish_device() has made sure there is one.
        const OptionSet &s = c.options[k].front();
        for (size_t n = 0; n < s.ports.size() && n < ISAPNP_PORTS; ++n) {
            // High byte first, two registers per range: range 1 is at 0x62 and 0x63, and 0x02,
            // 0x20 there means base 0x220.
            unsigned base = unsigned(read_byte((unsigned char)(0x60 + 2 * n)) << 8) |
                            read_byte((unsigned char)(0x61 + 2 * n));
            d.resource[n].start = base;
            d.resource[n].end = base + (s.ports[n].length ? s.ports[n].length : 1) - 1;
            d.resource[n].flags = IORESOURCE_IO;
        }
        for (size_t n = 0; n < s.irqs.size() && n < ISAPNP_IRQS; ++n) {
            d.irq_resource[n].start = d.irq_resource[n].end =
                read_byte((unsigned char)(0x70 + 2 * n)) & 0x0F;
            d.irq_resource[n].flags = IORESOURCE_IRQ;
        }
        for (size_t n = 0; n < s.dmas.size() && n < ISAPNP_DMAS; ++n) {
            d.dma_resource[n].start = d.dma_resource[n].end =
                read_byte((unsigned char)(0x74 + n)) & 7;
            d.dma_resource[n].flags = IORESOURCE_DMA;
        }
    }
    return true;
}

// Also the validity check for devices passed in from outside: null means the device belongs to no
// card on the list.
Card *card_of(const isapnp_dev *dev)
{
    for (auto &c : cards)
        if (dev->card == &c->pub)
            return c.get();
    return nullptr;
}

// Both ends are inclusive, so a range starting at 0x22F collides with 0x220-0x22F. Unused entries
// have no flags, and automatic ones have no settled address; neither collides.
bool overlaps(const resource &r, unsigned long start, unsigned long end)
{
    return (r.flags & IORESOURCE_IO) && !(r.flags & IORESOURCE_AUTO) && start <= r.end &&
           end >= r.start;
}

// Checks the regions drivers have claimed and also the ranges of other active devices, which
// occupy the bus even when no driver has claimed them.
bool port_taken(const isapnp_dev *self, unsigned long start, unsigned long len)
{
    if (check_region(start, len) != 0)
        return true;
    for (auto &c : cards)
        for (int k = 0; k < c->pub.ndevs; ++k) {
            const isapnp_dev &d = c->pub.devs[k];
            if (&d == self || !d.active)
                continue;
            for (const resource &r : d.resource)
                if (overlaps(r, start, start + len - 1))
                    return true;
        }
    return false;
}

bool line_taken(const isapnp_dev *self, unsigned n, bool irq)
{
    if (irq ? !irq_handler_names(n).empty() : dma_channel_taken(n))
        return true;
    for (auto &c : cards)
        for (int k = 0; k < c->pub.ndevs; ++k) {
            const isapnp_dev &d = c->pub.devs[k];
            if (&d == self || !d.active)
                continue;
            const resource *rs = irq ? d.irq_resource : d.dma_resource;
            int count = irq ? ISAPNP_IRQS : ISAPNP_DMAS;
            for (int i = 0; i < count; ++i)
                if (rs[i].flags && !(rs[i].flags & IORESOURCE_AUTO) && rs[i].start == n)
                    return true;
        }
    return false;
}

// Entries without flags count as automatic too, such as those activate_dev() leaves for unused
// positions.
bool automatic(const resource &r)
{
    return (r.flags & IORESOURCE_AUTO) || r.flags == 0;
}

// Busy means the set would do if something else were released; Invalid means a value fixed by the
// caller lies outside the set. activate_dev() turns the difference into its error code.
enum class Fit { Ok, Busy, Invalid };

// Chooses the values of one option set; fills `ports`, `irqs`, `dmas`.
Fit choose(const isapnp_dev *dev, const OptionSet &s, std::vector<unsigned long> &ports,
           std::vector<unsigned> &irqs, std::vector<unsigned> &dmas)
{
    ports.clear();
    irqs.clear();
    dmas.clear();
    for (size_t i = 0; i < s.ports.size() && i < ISAPNP_PORTS; ++i) {
        const PortOption &o = s.ports[i];
        unsigned long len = o.length ? o.length : 1;
        // Also compares with the ranges picked earlier in this call, which are not yet recorded in
        // the device.
        auto free_here = [&](unsigned long base) {
            if (port_taken(dev, base, len))
                return false;
            for (size_t k = 0; k < ports.size(); ++k)
                if (base <= ports[k] + s.ports[k].length - 1 && base + len - 1 >= ports[k])
                    return false;
            return true;
        };
        const resource &r = dev->resource[i];
        if (!automatic(r)) {
            // A fixed base must lie on the option's grid. With minimum 0x220, maximum 0x280 and
            // step 0x20, 0x240 is accepted and 0x230 is Invalid.
            if (r.start < o.min || r.start > o.max || (r.start - o.min) % o.align != 0)
                return Fit::Invalid;
            if (!free_here(r.start))
                return Fit::Busy;
            ports.push_back(r.start);
            continue;
        }
        bool found = false;
        // Takes the lowest free base and does not revisit earlier picks. The maximum is the
        // highest base, not the highest address.
        for (unsigned long base = o.min; base <= o.max; base += o.align)
            if (free_here(base)) {
                ports.push_back(base);
                found = true;
                break;
            }
        if (!found)
            return Fit::Busy;
    }
    // The first pass picks interrupts, the second DMA channels; only the tables and the number of
    // lines differ.
    for (int pass = 0; pass < 2; ++pass) {
        bool irq = pass == 0;
        const std::vector<unsigned> &masks = irq ? s.irqs : s.dmas;
        std::vector<unsigned> &out = irq ? irqs : dmas;
        const resource *rs = irq ? dev->irq_resource : dev->dma_resource;
        size_t count = irq ? ISAPNP_IRQS : ISAPNP_DMAS;
        unsigned lines = irq ? 16 : 8;
        for (size_t i = 0; i < masks.size() && i < count; ++i) {
            unsigned mask = masks[i];
            auto free_here = [&](unsigned n) {
                if (line_taken(dev, n, irq))
                    return false;
                for (unsigned u : out)
                    if (u == n)
                        return false;
                return true;
            };
            if (!automatic(rs[i])) {
                unsigned n = unsigned(rs[i].start);
                if (n >= lines || !(mask & (1u << n)))
                    return Fit::Invalid;
                if (!free_here(n))
                    return Fit::Busy;
                out.push_back(n);
                continue;
            }
            bool found = false;
            // The lowest free line wins: mask 0xA0 allows 5 and 7, so 7 is used only when 5 is
            // taken.
            for (unsigned n = 0; n < lines && !found; ++n)
                if ((mask & (1u << n)) && free_here(n)) {
                    out.push_back(n);
                    found = true;
                }
            if (!found)
                return Fit::Busy;
        }
    }
    return Fit::Ok;
}

// Makes every resource automatic. A driver then fixes the ones it cares about with
// isapnp_resource_change() before activating; calling this afterwards would discard those values.
// An active device is refused, as its entries describe what the card decodes.
int prepare_dev(isapnp_dev *dev)
{
    Card *c = card_of(dev);
    if (!c)
        return -EINVAL;
    if (dev->active)
        return -EBUSY;
    for (resource &r : dev->resource)
        r = resource{dev->name, 0, 0, IORESOURCE_IO | IORESOURCE_AUTO};
    for (resource &r : dev->irq_resource)
        r = resource{dev->name, 0, 0, IORESOURCE_IRQ | IORESOURCE_AUTO};
    for (resource &r : dev->dma_resource)
        r = resource{dev->name, 0, 0, IORESOURCE_DMA | IORESOURCE_AUTO};
    return 0;
}

// Chooses first and programs afterwards, so a request that cannot be met never touches the card.
// The device's resources are rewritten only once the card has accepted the activation.
int activate_dev(isapnp_dev *dev)
{
    Card *c = card_of(dev);
    if (!c)
        return -EINVAL;
    if (dev->active)
        return -EBUSY;
    const std::vector<OptionSet> &sets = c->options[dev->number];
    std::vector<unsigned long> ports;
    std::vector<unsigned> irqs, dmas;
    bool invalid = true;
    const OptionSet *use = nullptr;
    // Sets are tried in the card's order and the first that fits is used. The three lists then
    // hold its values, since choose() clears them on each call.
    for (const OptionSet &s : sets) {
        Fit f = choose(dev, s, ports, irqs, dmas);
        if (f == Fit::Ok) {
            use = &s;
            break;
        }
        if (f == Fit::Busy)
            invalid = false;
    }
    // One busy set is enough for -EBUSY; -EINVAL means that no set allows the fixed values at all.
    if (!use)
        return invalid ? -EINVAL : -EBUSY;
    send_key();
    write_byte(0x03, dev->card->number);
    write_byte(0x07, dev->number);
    // Positions beyond the chosen ones are written as well, so nothing from an earlier
    // configuration remains. Base 0 and interrupt 0 mean unused, and for DMA channel 4 does.
    for (unsigned i = 0; i < ISAPNP_PORTS; ++i) {
        unsigned long base = i < ports.size() ? ports[i] : 0;
        write_byte((unsigned char)(0x60 + 2 * i), (unsigned char)(base >> 8));
        write_byte((unsigned char)(0x61 + 2 * i), (unsigned char)base);
    }
    for (unsigned i = 0; i < ISAPNP_IRQS; ++i) {
        write_byte((unsigned char)(0x70 + 2 * i), (unsigned char)(i < irqs.size() ? irqs[i] : 0));
        write_byte((unsigned char)(0x71 + 2 * i), 2); // edge, high
    }
    for (unsigned i = 0; i < ISAPNP_DMAS; ++i)
        write_byte((unsigned char)(0x74 + i), (unsigned char)(i < dmas.size() ? dmas[i] : 4));
    // Activation comes last, when all ranges and lines are in place. Reading the bit back shows
    // whether the card took it; if not, it is cleared again and the caller gets -EIO.
    write_byte(0x30, 1);
    bool taken = read_byte(0x30) & 1;
    if (!taken)
        write_byte(0x30, 0);
    wait_for_key();
    if (!taken)
        return -EIO;
    // Ends are inclusive: base 0x220 with length 16 is recorded as 0x220-0x22F. Unused positions
    // get no flags, which keeps them out of the conflict checks.
    for (unsigned i = 0; i < ISAPNP_PORTS; ++i)
        dev->resource[i] =
            i < ports.size()
                ? resource{dev->name, ports[i],
                           ports[i] + (use->ports[i].length ? use->ports[i].length : 1) - 1,
                           IORESOURCE_IO}
                : resource{dev->name, 0, 0, 0};
    for (unsigned i = 0; i < ISAPNP_IRQS; ++i)
        dev->irq_resource[i] = i < irqs.size()
                                   ? resource{dev->name, irqs[i], irqs[i], IORESOURCE_IRQ}
                                   : resource{dev->name, 0, 0, 0};
    for (unsigned i = 0; i < ISAPNP_DMAS; ++i)
        dev->dma_resource[i] = i < dmas.size()
                                   ? resource{dev->name, dmas[i], dmas[i], IORESOURCE_DMA}
                                   : resource{dev->name, 0, 0, 0};
    dev->active = 1;
    return 0;
}

// The resource entries keep their values, so activating again without preparing asks for the same
// ranges and lines. Clearing `active` is what makes the conflict checks ignore them.
int deactivate_dev(isapnp_dev *dev)
{
    if (!card_of(dev))
        return -EINVAL;
    send_key();
    write_byte(0x03, dev->card->number);
    write_byte(0x07, dev->number);
    write_byte(0x30, 0);
    wait_for_key();
    dev->active = 0;
    return 0;
}

} // namespace

// Isolates the cards one at a time, numbers them, then reads each one's data. The old list is
// dropped first, so a machine without such cards ends with an empty one.
void isapnp_boot(Machine *m)
{
    cards.clear();
    if (!m || !m->isapnp_present())
        return;
    send_key();
    write_byte(0x02, 0x04); // every card forgets its select number
    write_byte(0x03, 0);
    // Has to precede isolation, because the cards answer on this port.
    write_byte(0x00, kReadData >> 2);
    std::vector<int> found;
    for (int csn = 1; csn <= 10; ++csn) {
        // Cards without a number send their identifiers bit by bit; one that sees another card's 1
        // while sending 0 drops out, leaving a single card after 72 bits.
        write_address(0x01);
        unsigned char id[9] = {};
        bool any = false;
        for (int bit = 0; bit < 72; ++bit) {
            unsigned char a = linux24_inb(kReadData);
            unsigned char b = linux24_inb(kReadData);
            // The pair 0x55, 0xAA is a 1 bit, and other values count as 0. Bits arrive lowest
            // first, eight bytes of identifier and one of checksum. A round without a single 1
            // means no card is left.
            if (a == 0x55 && b == 0xAA) {
                id[bit / 8] |= (unsigned char)(1u << (bit % 8));
                any = true;
            }
        }
        if (!any)
            break;
        // The same shift register as the key, with each identifier bit mixed into the feedback. A
        // mismatch ends the search, but cards already numbered are still read.
        unsigned char sum = 0x6A;
        for (int bit = 0; bit < 64; ++bit) {
            unsigned b = (id[bit / 8] >> (bit % 8)) & 1;
            sum = (unsigned char)((sum >> 1) | (((sum ^ (sum >> 1) ^ b) & 1) << 7));
        }
        if (sum != id[8]) {
            log_card(csn, "damaged serial identifier");
            break;
        }
        // Numbering the card takes it out of later rounds, as only cards numbered 0 take part.
        write_byte(0x06, (unsigned char)csn);
        found.push_back(csn);
        write_byte(0x03, 0); // the next card with no number isolates
    }
    for (int csn : found) {
        auto c = std::make_unique<Card>();
        // A damaged card is left out while the others go on, so list positions and card numbers
        // can differ.
        if (!read_card(*c, csn)) {
            log_card(csn, "damaged resource data");
            continue;
        }
        for (int k = 0; k < c->pub.ndevs; ++k) {
            c->pub.devs[k].prepare = prepare_dev;
            c->pub.devs[k].activate = activate_dev;
            c->pub.devs[k].deactivate = deactivate_dev;
        }
        cards.push_back(std::move(c));
    }
    wait_for_key();
}

// Frees the records, so card and device pointers obtained earlier must no longer be used.
void isapnp_reset()
{
    cards.clear();
}

} // namespace linux24::detail

using namespace linux24::detail;

extern "C" {

// Calls `probe` at most once per card, for the first matching entry, and counts the calls that did
// not return a negative value. The id list must end with an entry whose vendor and device are both
// zero.
int isapnp_probe_cards(const struct isapnp_card_id *ids,
                       int (*probe)(struct isapnp_card *card, const struct isapnp_card_id *id))
{
    if (!ids || !probe)
        return -EINVAL;
    int count = 0;
    for (size_t n = 0; n < cards.size(); ++n) {
        isapnp_card *card = &cards[n]->pub;
        for (const isapnp_card_id *id = ids; id->card_vendor || id->card_device; ++id) {
            if (id->card_vendor != card->vendor || id->card_device != card->device)
                continue;
            if (probe(card, id) >= 0)
                ++count;
            break;
        }
    }
    return count;
}

// Continues after `from`, so passing the last result back walks through all matches; null starts
// at the beginning. A null `card` searches every card. When `card` is given, `from` must be on it,
// or the search never gets past it and returns null.
struct isapnp_dev *isapnp_find_dev(struct isapnp_card *card, unsigned short vendor,
                                   unsigned short function, struct isapnp_dev *from)
{
    bool past = from == nullptr;
    for (auto &c : cards) {
        if (card && card != &c->pub)
            continue;
        for (int k = 0; k < c->pub.ndevs; ++k) {
            isapnp_dev *d = &c->pub.devs[k];
            if (!past) {
                past = d == from;
                continue;
            }
            if (d->vendor == vendor && d->function == function)
                return d;
        }
    }
    return nullptr;
}

void isapnp_resource_change(struct resource *res, unsigned long start, unsigned long size)
{
    if (!res)
        return;
    res->start = start;
    res->end = start + (size ? size : 1) - 1;
    res->flags &= ~(unsigned long)IORESOURCE_AUTO;
}

} // extern "C"
