// The card's base classes on the simulated PC: configuration access and its
// splitting, the chipset path through 0xCF8/0xCFC, resources, the line
// state and start of the abstract card, the period tracer and the deferred
// calls.
#include "base/pci_device.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Records the configuration accesses a function sees.
class ConfigRecorder : public hw::Device
{
  public:
    std::string kind() const override { return "recorder"; }
    // The stored value is handed back unchanged, so recording does not alter what the card reads.
    uint32_t config_read(unsigned where, unsigned size, uint32_t stored) override
    {
        // An entry is the direction, the offset in decimal and the size: a two-byte write at 0x42
        // is logged as "w66/2".
        log.push_back("r" + std::to_string(where) + "/" + std::to_string(size));
        return stored;
    }
    void config_written(unsigned where, unsigned size, uint32_t) override
    {
        log.push_back("w" + std::to_string(where) + "/" + std::to_string(size));
    }
    std::vector<std::string> log;
};

// The functions differ in the windows and interrupt lines they offer, one combination for each
// case of the resource test. Only 00:1f.6 has the recorder, so access logs can be taken there
// alone.
const char kMachine[] = R"(
function 00:1f.0 8086:2440 class 0x060100 name "LPC"
  config 0x40 dword 0x00000401
function 00:1f.6 8086:2446 class 0x070300 name "modem"
  bar 0 io 256
  bar 1 io 128
  irq 11
  model recorder
function 00:02.0 8086:2446 class 0x070300 name "second window only"
  bar 1 io 64
  irq 5
function 00:03.0 8086:2446 class 0x070300 name "no windows"
  irq 5
function 00:04.0 8086:2446 class 0x070300 name "memory window"
  bar 0 mem 4096
  irq 5
function 00:05.0 8086:2446 class 0x070300 name "no line"
  bar 0 io 256
)";

// Stands for the core's side of the card: it keeps what the card hands over, and enable_answer
// lets a test make the client refuse a start.
struct Client : VPexanHWClient {
    int32_t OnAudioOpen(uint32_t) override { return 0; }
    int32_t OnAudioClose() override { return 0; }
    int32_t OnAudioReset() override { return 0; }
    int32_t ConfirmFormat(uint32_t) override { return 0; }
    int32_t OnInterrupt(uint32_t, uint32_t flags) override
    {
        interrupts.push_back(flags);
        return 1;
    }
    int32_t OnPutData(const void *, uint32_t) override { return 0; }
    int32_t OnGetData(void *, uint32_t) override { return 0; }
    int32_t GetModemDevInfo(void *record, uint32_t size) override
    {
        // The fifth word, 77, is what the card must take as its device number; the others only
        // have to be skipped correctly.
        uint32_t info[5] = {1, 2, 3, 4, 77};
        // The copy is held to 20 bytes, the size of info, however large the caller's record is.
        memcpy(record, info, size < 20 ? size : 20);
        return 20;
    }
    int32_t Enable(tagPEXANINFOSTRUCT *info) override
    {
        enabled_with = *info;
        return enable_answer;
    }
    void OnCardRemoved() override { removed = true; }
    int32_t AudioMuteOnOff(int32_t) override { return 0; }
    std::vector<uint32_t> interrupts;
    tagPEXANINFOSTRUCT enabled_with{};
    int32_t enable_answer = 0;
    bool removed = false;
};

// A card of the tests over the PCI device base.
class TestCard : public tAmrPciMoDevice
{
  public:
    explicit TestCard(pci_dev *dev) : tAmrPciMoDevice(dev, 0) {}
    int32_t OnVirtualIRET(uint32_t, uint32_t) override { return 0; }
    int32_t OnHardwareInterrupt(uint32_t, uint32_t) override { return 0; }
    int32_t IoControl(QRBUSBEXCHANGE *) override { return -1; }
    int32_t GetTransferBuffers(void *&rx, uint32_t &rxBytes, void *&tx, uint32_t &txBytes) override
    {
        rx = rxBuffer;
        tx = txBuffer;
        rxBytes = rxSize;
        txBytes = txSize;
        // An rxSize of 0 turns the answer into 0, which is how a test makes Start fail for lack of
        // buffers.
        return rxSize != 0;
    }
    int32_t SetModemInputGain(int32_t) override { return 1; }
    int32_t SetModemAttenuation(int32_t) override { return 1; }
    int32_t SetAudioSource(int32_t) override { return 1; }
    int32_t SetAudioInVolume(int32_t) override { return 1; }
    int32_t SetAudioOutVolume(int32_t) override { return 1; }
    uintptr_t GetProp(uint32_t n) override
    {
        // Property 0 is replaced so a test can set the capability bits that Start looks at; the
        // others go to the base class.
        return n == 0 ? capabilities : tAmrPciMoDevice::GetProp(n);
    }
    int32_t Enable(tagPEXANINFOSTRUCT *info) override
    {
        // The base Enable still runs, so the line state changes as on a real card, but its result
        // gives way to the one the test chose.
        VModemLine::Enable(info);
        return enable_answer;
    }
    void OnStop() override { ++stops; }
    void PtcDpcProc(uint32_t context) override { periods.push_back(context); }
    void RingDpcProc(uint32_t context) override { rings.push_back(context); }

    // Both arrays hold 4096 bytes, so rxSize and txSize must not be set above that.
    char rxBuffer[4096];
    char txBuffer[4096];
    uint32_t rxSize = 2000, txSize = 2000;
    uint32_t capabilities = 0;
    int32_t enable_answer = 1;
    int stops = 0;
    std::vector<uint32_t> periods, rings;
    // These two open protected state of the base to the tests, which have no other way to see the
    // resource result or to set the tracer up by hand.
    int resources() const { return m_resources; }
    VInterruptTracer &tracer() { return m_tracer; }
};

class CardBase : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The machine text names this model, so it is registered before the text is loaded.
        hw::register_model("recorder", [] { return std::make_unique<ConfigRecorder>(); });
        std::string error;
        ASSERT_TRUE(pc.load_text(kMachine, "card.machine", error)) << error;
        linux24::BootOptions o;
        // The kernel keeps a pointer to pc, a member of the fixture, so it lives until after the
        // shutdown in TearDown.
        o.machine = &pc;
        linux24::boot(o);
        // Cleared once the boot is done, so the check in TearDown sees the faults of the test
        // itself.
        linux24::clear_faults();
        // The cast holds because the machine text gives 00:1f.6 the recorder model; the two must
        // be changed together.
        recorder = static_cast<ConfigRecorder *>(pc.find(0, PCI_DEVFN(0x1f, 6))->model);
    }
    void TearDown() override
    {
        // Faults are read before the shutdown takes the simulated kernel down.
        EXPECT_TRUE(linux24::faults().empty());
        linux24::shutdown();
    }
    // Gives the kernel's view of a function, while pc.find gives the simulated hardware behind it.
    pci_dev *slot(unsigned dev, unsigned fn) { return pci_find_slot(0, PCI_DEVFN(dev, fn)); }
    hw::Pc pc;
    ConfigRecorder *recorder = nullptr;
};

// The start offset picks the width for the whole transfer: a multiple of 4 goes in dwords, another
// even offset in words, an odd one in bytes. So 2+6 stays with words even at offset 4, where a
// dword would fit. What is left at the end goes in smaller pieces: 8+7 is a dword, a word and a
// byte.
TEST_F(CardBase, ConfigurationAccessIsSplitByTheOffset)
{
    struct Case {
        uint32_t offset, length;
        std::vector<std::string> accesses;
    } cases[] = {
        {2, 6, {"r2/2", "r4/2", "r6/2"}},
        {4, 3, {"r4/2", "r6/1"}},
        {0, 8, {"r0/4", "r4/4"}},
        {8, 7, {"r8/4", "r12/2", "r14/1"}},
        // The trailing byte at an even offset is transferred too.
        {2, 3, {"r2/2", "r4/1"}},
        {1, 3, {"r1/1", "r2/1", "r3/1"}},
        {4, 0, {}},
    };
    for (const Case &c : cases) {
        // The log is emptied for each case, since the boot and the cases before have left entries
        // in it.
        recorder->log.clear();
        uint8_t buf[16] = {};
        linux24::call_in_kernel(
            [&] { ReadPCIConfigSpace(0, PCI_DEVFN(0x1f, 6), buf, c.offset, c.length); });
        EXPECT_EQ(recorder->log, c.accesses) << c.offset << "+" << c.length;
    }
    uint8_t ids[3] = {};
    linux24::call_in_kernel([&] { ReadPCIConfigSpace(0, PCI_DEVFN(0x1f, 6), ids, 1, 3); });
    // The identifiers 8086 and 2446 lie low byte first as 86 80 46 24, so three bytes from offset
    // 1 are 80 46 24.
    EXPECT_EQ(ids[0], 0x80);
    EXPECT_EQ(ids[1], 0x46);
    EXPECT_EQ(ids[2], 0x24);
    recorder->log.clear();
    uint8_t value[3] = {0x11, 0x22, 0x33};
    linux24::call_in_kernel([&] { WritePCIConfigSpace(0, PCI_DEVFN(0x1f, 6), value, 0x42, 3); });
    // 0x42 is even but no multiple of 4, so the three bytes go as a word at 66 and a byte at 68.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"w66/2", "w68/1"}));
    // The top byte was not written and must still be 0; a word write for the last byte could have
    // disturbed it.
    EXPECT_EQ(pc.find(0, PCI_DEVFN(0x1f, 6))->read(0x42, 4), 0x00332211u);
}

TEST_F(CardBase, StatusRegisterIsWrittenBackOnlyForTheBitsAsked)
{
    // The status register is the word at offset 6, so 0x80 in byte 7 is its bit 15, read below as
    // 0x8000.
    pc.find(0, PCI_DEVFN(0x1f, 6))->cfg[7] = 0x80; // parity error reported
    LPciConfiguration cfg(slot(0x1f, 6));
    recorder->log.clear();
    uint16_t status = 0;
    linux24::call_in_kernel([&] { status = cfg.ReadStatusRegister(0); });
    EXPECT_EQ(status, 0x8000);
    // With a mask of 0 the register is read and nothing is written, so a plain look at the status
    // loses no reported error.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"r6/2"}));
    // PCI status bits are cleared by writing ones to them, so the write-back of 0x8000 takes the
    // error away and the next read gives 0.
    linux24::call_in_kernel([&] { status = cfg.ReadStatusRegister(0x8000); });
    EXPECT_EQ(recorder->log.back(), "w6/2");
    linux24::call_in_kernel([&] { status = cfg.ReadStatusRegister(0); });
    EXPECT_EQ(status, 0);
    // Without a device every access does nothing and reads give 0.
    LPciConfiguration none(nullptr);
    linux24::call_in_kernel([&] {
        EXPECT_EQ(none.ReadBaseAddress(0), 0u);
        EXPECT_EQ(none.ReadCommandRegister(), 0);
    });
}

TEST_F(CardBase, ChipsetRegistersThroughTheConfigurationPorts)
{
    linux24::call_in_kernel([] {
        // The address is the enable bit 31, device 31 shifted left by 11 (0xF800) and register
        // 0x40, with bus and function 0.
        linux24_outl(0x8000F840, 0xCF8);
        EXPECT_EQ(ReadPCIRegister(0, 31, 0, 0x40), 0x00000401u);
        EXPECT_EQ(linux24_inl(0xCF8), 0x8000F840u) << "the address port is restored";
        WritePCIRegister(0, 31, 0, 0x40, 0x00000501);
        EXPECT_EQ(ReadPCIRegister(0, 31, 0, 0x40), 0x00000501u);
        EXPECT_EQ(ReadPCIRegister(0, 31, 0, 0x41), 0u) << "not a multiple of 4";
        // The offset is no multiple of 4, so the write is dropped; the read that follows must
        // still find 0x501.
        WritePCIRegister(0, 31, 0, 0x42, 0);
        EXPECT_EQ(ReadPCIRegister(0, 31, 0, 0x40), 0x00000501u);
        // No function answers at device 9, and an unclaimed configuration read gives all ones.
        EXPECT_EQ(ReadPCIRegister(0, 9, 0, 0), 0xFFFFFFFFu) << "absent function";
    });
}

TEST_F(CardBase, ResourcesFromTheWindowsAndTheInterruptLine)
{
    // result is 0 when the card has both a window and an interrupt line, and -1 when either is
    // missing. The io1 and mem columns are checked apart from it: 5/0 has found its I/O window and
    // still fails for want of a line.
    struct Case {
        unsigned dev, fn;
        int result;
        bool io1, mem;
    } cases[] = {
        {0x1f, 6, 0, true, false}, {2, 0, 0, true, false}, // only the second register: accepted
        {3, 0, -1, false, false},  {4, 0, 0, false, true},
        {5, 0, -1, true, false}, // no interrupt line
    };
    for (const Case &c : cases) {
        pci_dev *d = slot(c.dev, c.fn);
        TestCard *card = nullptr;
        linux24::call_in_kernel([&] { card = new TestCard(d); });
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->resources(), c.result) << d->name;
        EXPECT_EQ(card->dwIOBase1() != 0, c.io1) << d->name;
        if (c.io1) {
            EXPECT_EQ(card->dwIOLen1(), 256u);
            // A function whose first window is empty has its second one reported as dwIOBase1, so
            // the expected address comes from resource 1 there.
            EXPECT_EQ(card->dwIOBase1(), pci_resource_start(d, d->resource[0].start ? 0 : 1));
        }
        EXPECT_EQ(card->dwMemLen(), c.mem ? 4096u : 0u) << d->name;
        unsigned irq = d->irq;
        // The handler is connected only if the resources were found; otherwise the line must stay
        // without one.
        EXPECT_EQ(linux24::irq_handlers(irq).size(), c.result == 0 ? 1u : 0u) << d->name;
        if (c.result == 0) {
            EXPECT_EQ(linux24::irq_handlers(irq)[0], "amrmo");
            EXPECT_EQ(card->dwIRQ(), irq);
        }
        linux24::call_in_kernel([&] { delete card; });
        EXPECT_TRUE(linux24::irq_handlers(irq).empty());
    }
    unsigned short cmd = 0;
    // Read after the card is gone: the deletion leaves the bus-master bit on.
    linux24::call_in_kernel([&] { pci_read_config_word(slot(2, 0), PCI_COMMAND, &cmd); });
    EXPECT_TRUE(cmd & PCI_COMMAND_MASTER) << "bus mastering was turned on";
}

TEST_F(CardBase, OpenBindsOneClientAndTakesTheDeviceNumber)
{
    TestCard *card = nullptr;
    Client first, second;
    linux24::call_in_kernel([&] {
        card = new TestCard(slot(0x1f, 6));
        VModemLine *got = nullptr;
        EXPECT_EQ(card->ModemOpen(&first, got), 0);
        EXPECT_EQ(got, card);
        EXPECT_EQ(card->GetDN(), 77u);
        EXPECT_EQ(card->GetProp(26), 77u);
        // An open takes one use of the module and ModemClose gives it back, which keeps the module
        // loaded while a client is bound.
        EXPECT_EQ(__this_module.usecount, 1);
        EXPECT_EQ(card->ModemOpen(&second, got), kPexanClientBound);
        // The refused caller gets a null card even though got still held the first client's card
        // from the open before.
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(card->GetProp(30), reinterpret_cast<uintptr_t>(&first)) << "first stays bound";
        EXPECT_EQ(card->ModemClose(), 0);
        EXPECT_EQ(card->GetDN(), 0u);
        EXPECT_EQ(__this_module.usecount, 0);
        EXPECT_EQ(card->GetProp(30), 0u);
        card->ModemOpen(&second, got);
        // Kill tells the bound client that the card is gone and unbinds it, without the client
        // calling ModemClose.
        EXPECT_EQ(card->Kill(), 1);
        EXPECT_TRUE(second.removed);
        EXPECT_EQ(card->GetProp(30), 0u);
        // The second open was ended by Kill and not by ModemClose, so the count is set to 0 here
        // for the tests that follow.
        __this_module.usecount = 0;
        delete card;
    });
}

TEST_F(CardBase, PropertiesOfTheAbstractCard)
{
    TestCard *card = nullptr;
    linux24::call_in_kernel([&] {
        card = new TestCard(slot(0x1f, 6));
        EXPECT_EQ(card->GetProp(2), 1u) << "on hook after construction";
        EXPECT_EQ(card->GetProp(46), 1u);
        EXPECT_EQ(card->GetProp(15), 262u);
        EXPECT_EQ(card->GetProp(23), 2u);
        struct Case {
            uint32_t n;
            // value is what is set and reads what comes back. Property 6 is limited to 0 to 3 as a
            // signed number, not masked: 7 reads 3 and -2 reads 0, where a mask of 3 would give 2.
            uintptr_t value, reads;
        } cases[] = {{6, 7, 3},  {6, (uintptr_t)-2, 0},
                     {6, 2, 2},  {1, 1, 1},
                     {2, 0, 0},  {3, 1, 1},
                     {28, 9, 9}, {57, 5, 5}};
        for (const Case &c : cases) {
            EXPECT_EQ(card->SetProp(c.n, c.value), 1) << c.n;
            EXPECT_EQ(card->GetProp(c.n), c.reads) << c.n;
        }
        // Property 88 gathers bits instead of replacing them: 0x10 and then 0x01 read back as
        // 0x11.
        card->SetProp(88, 0x10);
        card->SetProp(88, 0x01);
        EXPECT_EQ(card->GetProp(88), 0x11u);
        // An unknown number is refused by SetProp with 0 and reads as 0.
        EXPECT_EQ(card->SetProp(99, 1), 0);
        EXPECT_EQ(card->GetProp(99), 0u);
        EXPECT_EQ(card->SetProp(23, 4), 1);
        EXPECT_EQ(card->GetProp(23), 2u) << "stored but answered as the constant";
        delete card;
    });
}

// A period takes four bytes a sample, so 80 samples are 320 bytes and a 2000-byte buffer is cut to
// six periods, 1920. With 192 samples the period is 768 bytes: 4096 gives five (3840) and 2000
// gives two (1536). Capability 0x4000 turns the rounding off and the full 2000 stay.
TEST_F(CardBase, StartRoundsTheBuffersToWholePeriodsAndEnablesBothSides)
{
    struct Case {
        uint32_t capabilities, samples, rxRate, txRate, unit, rxSize;
        uint32_t rxBytes, txBytes;
    } cases[] = {
        {0, 80, 8000, 8000, 0, 2000, 1920, 1920},
        {0x4000, 80, 8000, 8000, 0, 2000, 2000, 2000},
        {0, 80, 8000, 9600, 96, 2000, 1920, 1920},
        {0, 192, 9600, 9600, 0, 4096, 3840, 1536},
    };
    for (const Case &c : cases) {
        TestCard *card = nullptr;
        Client client;
        linux24::call_in_kernel([&] {
            card = new TestCard(slot(0x1f, 6));
            card->capabilities = c.capabilities;
            card->rxSize = c.rxSize;
            // The 4096 case keeps a smaller transmit buffer, so it shows that each side is rounded
            // from its own size.
            card->txSize = c.rxSize == 4096 ? 2000 : c.rxSize;
            VModemLine *got;
            card->ModemOpen(&client, got);
            tagPEXANINFOSTRUCT info{};
            info.rxRate = c.rxRate;
            info.txRate = c.txRate;
            info.rxPeriodSamples = c.samples;
            info.txPeriodUnit = c.unit;
            EXPECT_EQ(card->Start(&info), 0);
            EXPECT_EQ(info.status, 0u);
            EXPECT_EQ(info.rxBufferBytes, c.rxBytes);
            EXPECT_EQ(info.txBufferBytes, c.txBytes);
            EXPECT_EQ(info.rxBuffer, card->rxBuffer);
            EXPECT_EQ(info.txBuffer, card->txBuffer);
            // The client must see the rounded size, not the size of the card's buffer, since it is
            // the length both sides wrap at.
            EXPECT_EQ(client.enabled_with.rxBufferBytes, c.rxBytes);
            EXPECT_TRUE(card->IsEnabled());
            EXPECT_EQ(card->tracer().periodBytes, c.samples * 4);
            // Positions count down, so tracing begins at the last byte of the rounded buffer: 1919
            // for 1920 bytes.
            EXPECT_EQ(card->tracer().lastPosition, c.rxBytes - 1);
            EXPECT_EQ(card->Stop(0), 0);
            EXPECT_FALSE(card->IsEnabled());
            card->ModemClose();
            delete card;
        });
    }
}

// stops tells how far a start got. Missing or too small buffers (100 bytes against a 320-byte
// period) fail before anything is enabled, so OnStop does not run. A refusal by the client or by
// the card's own Enable comes later and has to be undone by one OnStop.
TEST_F(CardBase, StartFailures)
{
    struct Case {
        const char *what;
        uint32_t rxSize;
        int32_t client_answer, card_answer;
        int32_t result;
        int stops;
    } cases[] = {
        {"no buffers", 0, 0, 1, kPexanNoBuffers, 0},
        {"buffers smaller than a period", 100, 0, 1, kPexanFailure, 0},
        {"the client refuses", 2000, kPexanSetupFailed, 1, kPexanFailure, 1},
        {"the card's own enable fails", 2000, 0, 0, kPexanFailure, 1},
    };
    for (const Case &c : cases) {
        TestCard *card = nullptr;
        Client client;
        // The client's own error code is not passed on: kPexanSetupFailed reaches the caller as
        // kPexanFailure.
        client.enable_answer = c.client_answer;
        linux24::call_in_kernel([&] {
            card = new TestCard(slot(0x1f, 6));
            card->rxSize = card->txSize = c.rxSize;
            card->enable_answer = c.card_answer;
            VModemLine *got;
            card->ModemOpen(&client, got);
            tagPEXANINFOSTRUCT info{};
            info.rxRate = info.txRate = 8000;
            info.rxPeriodSamples = 80;
            EXPECT_EQ(card->Start(&info), c.result) << c.what;
            // The result is also left in the info record, for callers that look there instead of
            // at the return value.
            EXPECT_EQ(info.status, (uint32_t)c.result) << c.what;
            EXPECT_EQ(card->stops, c.stops) << c.what;
            card->ModemClose();
            delete card;
        });
    }
}

TEST_F(CardBase, TracerCountsWholePeriodsDownTheBuffer)
{
    TestCard *card = nullptr;
    linux24::call_in_kernel([&] { card = new TestCard(slot(0x1f, 6)); });
    auto &t = card->tracer();
    // Start has not run on this card, so the three fields it would fill are set by hand: six
    // periods of 320 bytes, starting from the top.
    t.bufferBytes = 1920;
    t.periodBytes = 320;
    t.lastPosition = 1919;
    uint32_t missed = 0;
    linux24::call_in_kernel([&] {
        EXPECT_EQ(t.Trace(1599, missed), 1u);
        EXPECT_EQ(t.lastPosition, 1599u);
        // 1599 - 1500 is 99 bytes, less than a period; the last position stays, so these bytes
        // still count at the next call.
        EXPECT_EQ(t.Trace(1500, missed), 0u) << "not a whole period yet";
        EXPECT_EQ(t.Trace(5000, missed), 0u) << "beyond the buffer";
        EXPECT_EQ(t.lastPosition, 1599u) << "unchanged";
        // A position above the last one means a wrap. The distance is 1819 bytes, five whole
        // periods of 320 with 219 left over.
        EXPECT_EQ(t.Trace(1700, missed), 5u) << "wrapped: 1599 + 1920 - 1700";
        // The last position moves by the 1600 bytes counted, not to 1700: 1599 + 1920 - 1600 =
        // 1919. The 219 bytes left over lie between it and 1700 and go into the next count.
        EXPECT_EQ(t.lastPosition, 1919u);
        EXPECT_EQ(missed, 0u);
        delete card;
    });
}

TEST_F(CardBase, PeriodRequestsMergeAndDestructionLeavesNothingQueued)
{
    TestCard *card = nullptr;
    linux24::call_in_kernel([&] {
        card = new TestCard(slot(0x1f, 6));
        unsigned long flags;
        save_flags(flags);
        // Interrupts are held off so that the first request is still queued when the second
        // arrives; otherwise it could run before they merge.
        cli();
        EXPECT_EQ(card->OnPTCInterrupt(5), 1);
        EXPECT_EQ(card->OnPTCInterrupt(6), 1);
        restore_flags(flags);
    });
    linux24::run_until_idle();
    // Both requests were accepted with 1, yet the routine runs once and gets the later context, so
    // a context must not be relied on to arrive for each request.
    EXPECT_EQ(card->periods, (std::vector<uint32_t>{6})) << "one run with the second request";
    linux24::call_in_kernel([&] {
        card->OnRingInterrupt(3);
        EXPECT_EQ(card->rings, (std::vector<uint32_t>{3})) << "the ring routine runs at once";
        // A request still queued when the card goes is taken off the queue.
        card->RequestRingDpc(9, 0);
        card->RequestPtcDpc(8, 0);
        delete card;
    });
    // Runs whatever is still queued after the deletion; a request left behind would now call into
    // the freed card.
    linux24::run_until_idle();
}

} // namespace
