// The component drivers: the SB16-family DSP with its PCM and mixer, the
// MPU-401 UART and the OPL3 with its timers and hardware-dependent device.
#include "internal.h"
#include "linux24/pci.h"

namespace
{

// ---- SB DSP ------------------------------------------------------------------------

constexpr unsigned kMixerIndex = 0x4, kMixerData = 0x5, kReset = 0x6, kRead = 0xA, kWrite = 0xC,
                   kDataAvail = 0xE, kAck16 = 0xF;
// Probes sound chips through their I/O ports and hangs each one on a card as a part. The DSP, UART
// and OPL3 create functions add the part first, then claim ports, interrupt and DMA channels one
// by one, setting a flag for each claim obtained. The release callback gives back just what the
// flags show, so it serves a failed probe and the freeing of a card alike. PCM, mixer, timers and
// the hardware-dependent device are parts that hold a line of text; they need the chip they belong
// to made first.
constexpr int kTries = 1000;

// The chip is embedded, so the pointer handed to the caller and to request_irq is valid as long as
// the part. The flags say which claims are held; dma16 stays false when the 16-bit channel is
// absent or the same as the 8-bit one.
struct SbState {
    struct snd_sb chip;
    bool region, irq, dma8, dma16;
};

// Bit 7 of the write port is set while the DSP is busy. Gives up after kTries polls, 1 us apart,
// so a missing chip cannot hang the probe.
bool dsp_write(unsigned long port, unsigned char v)
{
    for (int i = 0; i < kTries; ++i) {
        if (!(inb(port + kWrite) & 0x80)) {
            outb(v, port + kWrite);
            return true;
        }
        udelay(1);
    }
    return false;
}

// The int result keeps a timeout (-1) apart from the data bytes 0 to 255, of which 0 is a valid
// answer.
int dsp_read(unsigned long port)
{
    for (int i = 0; i < kTries; ++i) {
        if (inb(port + kDataAvail) & 0x80)
            return inb(port + kRead);
        udelay(1);
    }
    return -1;
}

bool dsp_reset(unsigned long port)
{
    // The reset line has to be held high for a moment before it drops; the DSP then starts up and
    // queues 0xAA, for which dsp_read goes on polling.
    outb(1, port + kReset);
    udelay(10);
    outb(0, port + kReset);
    udelay(30);
    return dsp_read(port) == 0xAA;
}

// Goes backwards through the claims. The interrupt is freed before the ports because the handler
// reads them, and free_irq needs the same dev_id that was given to request_irq, the address of the
// chip.
void sb_release(struct snd_part *p)
{
    SbState *s = (SbState *)p->data;
    if (s->dma16)
        free_dma((unsigned)s->chip.dma16);
    if (s->dma8)
        free_dma((unsigned)s->chip.dma8);
    if (s->irq)
        free_irq((unsigned)s->chip.irq, &s->chip);
    if (s->region)
        release_region(s->chip.port, 16);
    kfree(s);
}

int sb_show(struct snd_part *p, char *buf, int size)
{
    // The version is unpacked from one word: 0x0405 is shown as 4.05.
    struct snd_sb *c = &((SbState *)p->data)->chip;
    return snprintf(buf, size_t(size),
                    "dsp \"%s\" %d.%02d at 0x%lx, irq %d, dma %d, dma16 %d, interrupts %lu/%lu",
                    c->name, c->version >> 8, c->version & 0xFF, c->port, c->irq, c->dma8, c->dma16,
                    c->interrupts8, c->interrupts16);
}

// The record of a part without ports, interrupt or DMA. Its line is fixed when the part is made
// and cut to 63 characters.
struct Simple {
    int device;
    const char *what;
    char text[64];
};

void simple_release(struct snd_part *p)
{
    kfree(p->data);
}

int simple_show(struct snd_part *p, char *buf, int size)
{
    Simple *s = (Simple *)p->data;
    return snprintf(buf, size_t(size), "%s", s->text);
}

// A part that holds nothing but its line.
int simple_part(struct snd_card *card, const char *text, void **out)
{
    Simple *s = (Simple *)kmalloc(sizeof(Simple), GFP_KERNEL);
    if (!s)
        return -ENOMEM;
    memset(s, 0, sizeof *s);
    // Copied because the callers build the text in a buffer on their stack.
    snprintf(s->text, sizeof s->text, "%s", text);
    struct snd_part *p = snd_part_new(card, s, simple_release, simple_show);
    // No part owns the record yet, so it has to be freed here; after this point simple_release
    // does it.
    if (!p) {
        kfree(s);
        return -ENOMEM;
    }
    // The caller gets a borrowed pointer: the record still belongs to the part and goes with the
    // card.
    if (out)
        *out = s;
    return 0;
}

// ---- MPU-401 UART --------------------------------------------------------------------

struct MpuState {
    unsigned long port;
    int device, irq;
    // `uart` records that the chip was switched to UART mode and must be reset on release.
    bool region, has_irq, uart;
    unsigned long received;
};

// Status bit 7 clear: a byte waits; bit 6 clear: the UART takes a byte.
bool mpu_command(unsigned long port, unsigned char cmd)
{
    int i;
    // Waits until the UART can take a byte. If i reaches kTries it never could, and the command is
    // not sent.
    for (i = 0; i < kTries && (inb(port + 1) & 0x40); ++i)
        udelay(1);
    if (i == kTries)
        return false;
    outb(cmd, port + 1);
    for (i = 0; i < kTries; ++i) {
        // The data port is read just when a byte waits. Bytes other than 0xFE, such as MIDI data
        // received earlier, are thrown away and the wait goes on.
        if (!(inb(port + 1) & 0x80) && inb(port) == 0xFE)
            return true;
        udelay(1);
    }
    return false;
}

void mpu_interrupt(int, void *dev_id, struct pt_regs *)
{
    MpuState *m = (MpuState *)dev_id;
    // Reading the data port takes the byte out of the UART; the bytes are counted and dropped. The
    // limit of 256 keeps a status that never changes from holding the handler.
    for (int i = 0; i < 256 && !(inb(m->port + 1) & 0x80); ++i) {
        inb(m->port);
        ++m->received;
    }
}

void mpu_release(struct snd_part *p)
{
    MpuState *m = (MpuState *)p->data;
    // The reset takes the chip out of UART mode and has to come before the ports are given back.
    // Its answer is not awaited.
    if (m->uart)
        outb(0xFF, m->port + 1);
    if (m->has_irq)
        free_irq((unsigned)m->irq, m);
    if (m->region)
        release_region(m->port, 2);
    kfree(m);
}

int mpu_show(struct snd_part *p, char *buf, int size)
{
    MpuState *m = (MpuState *)p->data;
    if (m->has_irq)
        return snprintf(buf, size_t(size), "midi %d MPU-401 UART at 0x%lx, irq %d", m->device,
                        m->port, m->irq);
    return snprintf(buf, size_t(size), "midi %d MPU-401 UART at 0x%lx, polled", m->device, m->port);
}

// ---- OPL3 ------------------------------------------------------------------------------

struct OplState {
    unsigned long l_port, r_port;
    unsigned short hardware;
    bool left, right;
    // Kept so that the timers and the hardware-dependent device can be added to the card from the
    // OPL3 handle alone.
    struct snd_card *card;
};

void opl_write(unsigned long port, unsigned char reg, unsigned char v)
{
    // Register number first, then the value at the next port. The chip needs a pause after each,
    // the longer one after the value, or it may miss the next write.
    outb(reg, port);
    udelay(10);
    outb(v, port + 1);
    udelay(30);
}

void opl_release(struct snd_part *p)
{
    OplState *o = (OplState *)p->data;
    // Must happen while the right ports are still claimed. After a failed detection hardware is
    // still 0, so nothing is written.
    if (o->hardware == OPL3_HW_OPL3 && o->right)
        opl_write(o->r_port, 0x05, 0x00); // back to OPL2 mode
    if (o->right)
        release_region(o->r_port, 2);
    if (o->left)
        release_region(o->l_port, 2);
    kfree(o);
}

int opl_show(struct snd_part *p, char *buf, int size)
{
    OplState *o = (OplState *)p->data;
    return snprintf(buf, size_t(size), "%s at 0x%lx", o->hardware == OPL3_HW_OPL3 ? "OPL3" : "OPL2",
                    o->l_port);
}

} // namespace

struct snd_pcm {
    int device;
};
struct snd_rawmidi {
    int device;
};
// `state` must stay the first member: the part's data points to it, and opl_release frees the
// whole record through that address.
struct snd_opl3 {
    OplState state;
};
struct snd_hwdep {
    int device;
};

EXPORT_SYMBOL(snd_sbdsp_create);
EXPORT_SYMBOL(snd_sb16dsp_interrupt);
EXPORT_SYMBOL(snd_sb16dsp_pcm);
EXPORT_SYMBOL(snd_sbmixer_new);
EXPORT_SYMBOL(snd_mpu401_uart_new);
EXPORT_SYMBOL(snd_opl3_create);
EXPORT_SYMBOL(snd_opl3_timer_new);
EXPORT_SYMBOL(snd_opl3_hwdep_new);

// On success the chip belongs to the card through its part, and *rchip is borrowed. On failure
// nothing stays claimed, the chip is freed and *rchip is null.
extern "C" int snd_sbdsp_create(struct snd_card *card, unsigned long port, int irq,
                                void (*irq_handler)(int, void *, struct pt_regs *), int dma8,
                                int dma16, unsigned short hardware, struct snd_sb **rchip)
{
    if (rchip)
        *rchip = nullptr;
    if (!card || !irq_handler)
        return -EINVAL;
    SbState *s = (SbState *)kmalloc(sizeof(SbState), GFP_KERNEL);
    if (!s)
        return -ENOMEM;
    memset(s, 0, sizeof *s);
    struct snd_sb *c = &s->chip;
    // Filled in before request_irq, as the handler reads the port from the chip and may run as
    // soon as the interrupt is claimed.
    c->card = card;
    c->port = port;
    c->irq = irq;
    c->dma8 = dma8;
    c->dma16 = dma16;
    c->hardware = hardware;
    struct snd_part *p = snd_part_new(card, s, sb_release, sb_show);
    if (!p) {
        kfree(s);
        return -ENOMEM;
    }
    c->part = p;
    // Each condition in the chain first records the claim that just succeeded and then tries the
    // next one. If the interrupt is refused, region is true and the other flags are false, so
    // sb_release gives back the ports and nothing else.
    int err = 0;
    // 0xfff0 is the highest base whose 16 ports end at 0xffff. SNDRV_AUTO_PORT (0xffff) is not
    // resolved here and fails this test with -EBUSY.
    if (port == 0 || port > 0xfff0 || !request_region(port, 16, "SoundBlaster")) {
        printk(KERN_ERR "sb: cannot claim ports 0x%lx-0x%lx\n", port, port + 15);
        err = -EBUSY;
    } else if ((s->region = true,
                request_irq((unsigned)irq, irq_handler, SA_INTERRUPT, "SoundBlaster", c) != 0)) {
        printk(KERN_ERR "sb: cannot claim irq %d\n", irq);
        err = -EBUSY;
    } else if ((s->irq = true, request_dma((unsigned)dma8, "SoundBlaster - 8bit") != 0)) {
        printk(KERN_ERR "sb: cannot claim dma %d\n", dma8);
        err = -EBUSY;
    } else if ((s->dma8 = true, dma16 >= 0 && dma16 != dma8 &&
                                    request_dma((unsigned)dma16, "SoundBlaster - 16bit") != 0)) {
        printk(KERN_ERR "sb: cannot claim dma %d\n", dma16);
        err = -EBUSY;
    } else {
        // Getting here means the 16-bit channel was claimed or none was needed, so the condition
        // is worked out again. With both channels equal to 1 the flag stays false and the channel
        // is freed once.
        s->dma16 = dma16 >= 0 && dma16 != dma8;
        if (!dsp_reset(port)) {
            printk(KERN_ERR "sb: no DSP found at 0x%lx\n", port);
            err = -ENODEV;
        } else {
            int major = -1, minor = -1;
            // Command 0xE1 asks for the version; the DSP answers the major number first, then the
            // minor. If the command is not taken, both stay -1.
            if (dsp_write(port, 0xE1)) {
                major = dsp_read(port);
                minor = dsp_read(port);
            }
            if (major < 0 || minor < 0) {
                printk(KERN_ERR "sb: the DSP at 0x%lx gave no version\n", port);
                err = -ENODEV;
            } else {
                // Version 4.13 becomes 0x040D.
                c->version = (unsigned short)((major << 8) | minor);
                // An explicit hardware value is kept whatever the version says; automatic
                // detection calls major 4 and above an SB16, which snd_sb16dsp_pcm insists on.
                if (hardware == SB_HW_AUTO)
                    c->hardware = major >= 4 ? SB_HW_16 : 1;
                snprintf(c->name, sizeof c->name, "%s",
                         major >= 4   ? "Sound Blaster 16"
                         : major == 3 ? "Sound Blaster Pro"
                                      : "Sound Blaster");
            }
        }
    }
    if (err) {
        // This runs sb_release and frees the record, so neither c nor s may be used afterwards.
        snd_part_drop(p);
        return err;
    }
    if (rchip)
        *rchip = c;
    return 0;
}

extern "C" void snd_sb16dsp_interrupt(int, void *dev_id, struct pt_regs *)
{
    struct snd_sb *c = (struct snd_sb *)dev_id;
    if (!c)
        return;
    // Mixer register 0x82 shows which halves raised the interrupt. Both bits can be set at once,
    // so they are tested separately, and reading the matching port acknowledges each; without that
    // read the request would stay pending.
    outb(0x82, c->port + kMixerIndex);
    unsigned char status = inb(c->port + kMixerData);
    if (status & 0x01) {
        ++c->interrupts8;
        inb(c->port + kDataAvail);
    }
    if (status & 0x02) {
        ++c->interrupts16;
        inb(c->port + kAck16);
    }
}

extern "C" int snd_sb16dsp_pcm(struct snd_sb *chip, int device, struct snd_pcm **rpcm)
{
    if (rpcm)
        *rpcm = nullptr;
    if (!chip)
        return -EINVAL;
    // Refused before a part is made, so the card's list is unchanged.
    if (chip->hardware != SB_HW_16) {
        printk(KERN_ERR "sb: the DSP at 0x%lx is no SB16\n", chip->port);
        return -ENODEV;
    }
    char text[64];
    snprintf(text, sizeof text, "pcm %d \"%s\" playback 1, capture 1", device, chip->name);
    void *s = nullptr;
    int err = simple_part(chip->card, text, &s);
    if (err)
        return err;
    // The handle points to the record behind the text line and stays valid until the part is
    // freed.
    if (rpcm)
        *rpcm = (struct snd_pcm *)s;
    return 0;
}

extern "C" int snd_sbmixer_new(struct snd_sb *chip)
{
    if (!chip)
        return -EINVAL;
    unsigned long port = chip->port;
    outb(0x00, port + kMixerIndex); // reset
    outb(0x00, port + kMixerData);
    // Checks for a mixer by writing a pattern to a register and reading it back; where no chip
    // answers, 0x88 does not return. The reset comes first, so the value saved in `was` is the one
    // after the reset.
    outb(0x30, port + kMixerIndex);
    unsigned char was = inb(port + kMixerData);
    outb(0x30, port + kMixerIndex);
    outb(0x88, port + kMixerData);
    outb(0x30, port + kMixerIndex);
    unsigned char now = inb(port + kMixerData);
    outb(0x30, port + kMixerIndex);
    // Restored before the result is judged, so the probe leaves the register as it found it.
    outb(was, port + kMixerData);
    if (now != 0x88) {
        printk(KERN_ERR "sb: no mixer at 0x%lx\n", port);
        return -ENODEV;
    }
    char text[64];
    snprintf(text, sizeof text, "mixer \"%s\"", chip->name);
    return simple_part(chip->card, text, nullptr);
}

extern "C" int snd_mpu401_uart_new(struct snd_card *card, int device, unsigned short,
                                   unsigned long port, int, int irq, int irq_flags,
                                   struct snd_rawmidi **rrawmidi)
{
    if (rrawmidi)
        *rrawmidi = nullptr;
    if (!card)
        return -EINVAL;
    MpuState *m = (MpuState *)kmalloc(sizeof(MpuState), GFP_KERNEL);
    if (!m)
        return -ENOMEM;
    memset(m, 0, sizeof *m);
    m->port = port;
    m->device = device;
    m->irq = irq;
    struct snd_part *p = snd_part_new(card, m, mpu_release, mpu_show);
    if (!p) {
        kfree(m);
        return -ENOMEM;
    }
    // The chain works as in snd_sbdsp_create. The reset is sent a second time if the first brings
    // no 0xFE, because a chip still in UART mode leaves that mode on a reset without acknowledging
    // it.
    int err = 0;
    if (port == 0 || port > 0xfffe || !request_region(port, 2, "MPU-401 UART")) {
        printk(KERN_ERR "mpu401: cannot claim ports 0x%lx-0x%lx\n", port, port + 1);
        err = -EBUSY;
    } else if ((m->region = true, !mpu_command(port, 0xFF) && !mpu_command(port, 0xFF))) {
        printk(KERN_ERR "mpu401: no UART at 0x%lx\n", port);
        err = -ENODEV;
    } else if (!mpu_command(port, 0x3F)) {
        printk(KERN_ERR "mpu401: the UART at 0x%lx took no UART mode\n", port);
        err = -ENODEV;
    } else {
        // Set before the interrupt is claimed, so that a refused interrupt still gets the chip
        // reset by mpu_release.
        m->uart = true;
        // A negative interrupt number is no error: the part is then listed as polled.
        if (irq >= 0) {
            if (request_irq((unsigned)irq, mpu_interrupt, (unsigned long)irq_flags, "MPU-401 UART",
                            m) != 0) {
                printk(KERN_ERR "mpu401: cannot claim irq %d\n", irq);
                err = -EBUSY;
            } else {
                m->has_irq = true;
            }
        }
    }
    if (err) {
        snd_part_drop(p);
        return err;
    }
    if (rrawmidi)
        *rrawmidi = (struct snd_rawmidi *)m;
    return 0;
}

extern "C" int snd_opl3_create(struct snd_card *card, unsigned long l_port, unsigned long r_port,
                               unsigned short hardware, int, struct snd_opl3 **ropl3)
{
    if (ropl3)
        *ropl3 = nullptr;
    if (!card)
        return -EINVAL;
    struct snd_opl3 *opl = (struct snd_opl3 *)kmalloc(sizeof(struct snd_opl3), GFP_KERNEL);
    if (!opl)
        return -ENOMEM;
    memset(opl, 0, sizeof *opl);
    OplState *o = &opl->state;
    o->l_port = l_port;
    o->r_port = r_port;
    o->card = card;
    // From here opl_release frees the record; it covers the whole snd_opl3, because o is the
    // address of its first member.
    struct snd_part *p = snd_part_new(card, o, opl_release, opl_show);
    if (!p) {
        kfree(opl);
        return -ENOMEM;
    }
    int err = 0;
    if (l_port == 0 || l_port > 0xfffe || !request_region(l_port, 2, "OPL2/3 (left)")) {
        printk(KERN_ERR "opl3: cannot claim ports 0x%lx-0x%lx\n", l_port, l_port + 1);
        err = -EBUSY;
    } else if ((o->left = true,
                r_port && (r_port > 0xfffe || !request_region(r_port, 2, "OPL2/3 (right)")))) {
        printk(KERN_ERR "opl3: cannot claim ports 0x%lx-0x%lx\n", r_port, r_port + 1);
        err = -EBUSY;
    } else {
        // A right port of 0 means there is no second pair, and nothing is claimed or released for
        // it.
        o->right = r_port != 0;
        // Detection by the timers: flags clear after a reset, timer 1
        // expired 80 us after it started.
        opl_write(l_port, 0x04, 0x60);
        opl_write(l_port, 0x04, 0x80);
        unsigned char s1 = inb(l_port);
        // Timer 1 counts up from 0xFF, so it overflows after a single 80 us tick. 0x21 starts it
        // and masks timer 2, and the wait of 100 us leaves some margin.
        opl_write(l_port, 0x02, 0xFF);
        opl_write(l_port, 0x04, 0x21);
        udelay(100);
        unsigned char s2 = inb(l_port);
        // Stops the timer and clears its flags whether or not a chip was found.
        opl_write(l_port, 0x04, 0x60);
        opl_write(l_port, 0x04, 0x80);
        // The top three bits are the interrupt flag, timer 1 and timer 2: they must read 0 first
        // and 0xC0 later. An empty bus that reads 0xFF already fails the first test.
        if ((s1 & 0xE0) != 0 || (s2 & 0xE0) != 0xC0) {
            printk(KERN_ERR "opl3: no OPL2/3 at 0x%lx\n", l_port);
            err = -ENODEV;
        } else if (hardware == OPL3_HW_AUTO) {
            // An OPL2 reads back ones in bits 1 and 2 of the status, an OPL3 zeros. Without a
            // right pair the chip is run as an OPL2, since the mode register lies behind those
            // ports.
            o->hardware = (s1 & 0x06) == 0 && o->right ? OPL3_HW_OPL3 : OPL3_HW_OPL2;
        } else {
            o->hardware = hardware;
        }
        if (!err && o->hardware == OPL3_HW_OPL3)
            opl_write(r_port, 0x05, 0x01); // OPL3 mode
    }
    if (err) {
        snd_part_drop(p);
        return err;
    }
    if (ropl3)
        *ropl3 = opl;
    return 0;
}

extern "C" int snd_opl3_timer_new(struct snd_opl3 *opl3, int timer_no, int timer2_no)
{
    if (!opl3)
        return -EINVAL;
    char text[64];
    int err = 0;
    // A negative number leaves that timer out. If the second part cannot be made, the first one
    // stays on the card until the card is freed.
    if (timer_no >= 0) {
        snprintf(text, sizeof text, "timer %d OPL3 timer 1 (80 us)", timer_no);
        err = simple_part(opl3->state.card, text, nullptr);
    }
    if (!err && timer2_no >= 0) {
        snprintf(text, sizeof text, "timer %d OPL3 timer 2 (320 us)", timer2_no);
        err = simple_part(opl3->state.card, text, nullptr);
    }
    return err;
}

extern "C" int snd_opl3_hwdep_new(struct snd_opl3 *opl3, int device, int seq_device,
                                  struct snd_hwdep **rhwdep)
{
    if (rhwdep)
        *rhwdep = nullptr;
    if (!opl3)
        return -EINVAL;
    char text[64];
    snprintf(text, sizeof text, "hwdep %d OPL3 FM, sequencer %d", device, seq_device);
    void *s = nullptr;
    // Adds a listing line to the card that holds the OPL3; the chip itself is not touched.
    int err = simple_part(opl3->state.card, text, &s);
    if (!err && rhwdep)
        *rhwdep = (struct snd_hwdep *)s;
    return err;
}
