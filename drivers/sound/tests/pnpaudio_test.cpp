// pnpaudio on a simulated PC with DT-0197H cards: the module file, the
// default load with its listing and interrupt, unload and reload, a table of
// card settings and parameters, and every kernel allocation of the load
// failing in turn.
#include "hw/isapnp.h"
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The tests describe a machine in text, boot the simulated kernel on it, load snd.o and then
// pnpaudio.o, and judge the driver from outside: by the framework's card listing, the parameter
// values written back, the kernel log and what the card's ports answer. Most of them also compare
// resources and live allocations with the state before the load, so a path that forgets to release
// something fails the test. The parameterized table covers settings and card defects; separate
// tests cover the module file, foreign owners, malformed parameters and failing allocations.
const std::string kSnd = std::string(MODULE_DIR) + "/snd.o";
const std::string kPnpaudio = std::string(MODULE_DIR) + "/pnpaudio.o";
const std::string kCard = "isapnp RWB1688 serial 0x00000001 model dt0197h";
const std::string kSecondCard = "isapnp RWB1688 serial 0x00000002 model dt0197h";

// Holds the simulated PC and the helpers for looking into the running kernel. A test calls boot
// first; the helpers that run code in the kernel depend on it.
class PnpAudio : public ::testing::Test
{
  public:
    void TearDown() override
    {
        // The kernel was booted with a pointer to pc, so it is shut down here, before the
        // fixture's destructor destroys the PC. The test for booted covers tests that only read
        // module files.
        if (linux24::booted())
            linux24::shutdown();
    }

    // Boots a machine given as description lines, such as a card line followed by options like
    // "active=opl". The framework is loaded here as well, because pnpaudio needs the functions
    // snd.o provides.
    void boot(const std::string &machine)
    {
        pc = std::make_unique<hw::Pc>();
        std::string error;
        ASSERT_TRUE(pc->load_text(machine + "\n", "test.machine", error)) << error;
        linux24::BootOptions o;
        o.machine = pc.get();
        linux24::boot(o);
        ASSERT_TRUE(linux24::insmod(kSnd)) << "snd";
    }

    // Returns the framework's text about its cards, empty when there are none. A missing function
    // gives "no framework" instead, so that an expected empty listing cannot pass just because
    // snd.o is absent.
    std::string listing()
    {
        auto fn = linux24::module_function<int(char *, int)>("snd", "snd_cards_listing");
        if (!fn)
            return "no framework";
        // The vector starts zero-filled, so the text reads as empty if the function writes
        // nothing.
        std::vector<char> buf(8192);
        linux24::call_in_kernel([&] { fn(buf.data(), int(buf.size())); });
        return buf.data();
    }

    static unsigned char in(unsigned short port)
    {
        unsigned char v = 0;
        linux24::call_in_kernel([&] { v = linux24_inb(port); });
        return v;
    }
    static void out(unsigned char v, unsigned short port)
    {
        linux24::call_in_kernel([&] { linux24_outb(v, port); });
    }

    // Reads one slot of a parameter array in the loaded module. T must be the array's own element
    // type, long for ports and int for interrupts and DMA, since the cast from void * checks
    // nothing. A missing parameter yields -12345, which no test expects.
    template <typename T> T parm(const char *name, int slot)
    {
        void *p = linux24::module_parameter("pnpaudio", name);
        return p ? static_cast<T *>(p)[slot] : T(-12345);
    }

    static std::string log_text()
    {
        std::string s;
        // Each entry becomes "<level>text" and a line break, the form in which the table's log_has
        // strings are written, for example "<3>dt0197h: ...".
        for (const auto &e : linux24::kernel_log())
            s += "<" + std::to_string(e.level) + ">" + e.text + "\n";
        return s;
    }
    static bool log_has_level3()
    {
        for (const auto &e : linux24::kernel_log())
            if (e.level <= 3)
                return true;
        return false;
    }
    // Counts matches, overlapping ones included, since the search resumes one character after the
    // last hit.
    static int count(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // Nothing of the card decodes: every part's ports read all ones.
    static void expect_card_silent()
    {
        // Covers the audio part at 0x220 and 0x240, the MPU-401 at 0x300 and 0x330 and the OPL at
        // 0x388. A port that nothing decodes reads 0xFF on the ISA bus.
        for (unsigned short port : {0x22A, 0x22E, 0x24E, 0x301, 0x331, 0x388})
            EXPECT_EQ(in(port), 0xFF) << std::hex << port;
    }

    std::unique_ptr<hw::Pc> pc;
};

// Turns the two stored words back into the identifier's bytes, low byte first: 0xE24A and 0x8816
// become 4A E2 16 88, which reads as RWB1688.
std::string id_text(uint16_t stored_vendor, uint16_t stored_function)
{
    uint8_t b[4] = {uint8_t(stored_vendor), uint8_t(stored_vendor >> 8), uint8_t(stored_function),
                    uint8_t(stored_function >> 8)};
    return hw::isapnp_id_text(b);
}

// Reads the object file without booting a kernel. The parameter texts and the card table are what
// tools see of the driver, so a change to a type letter, a description or a device identifier
// shows up here.
TEST_F(PnpAudio, ModuleFileCarriesItsInformationAndCardTable)
{
    linux24::ModuleFileInfo info = linux24::read_module_info(kPnpaudio);
    ASSERT_TRUE(info.error.empty()) << info.error;
    // Compares whole strings, so "parm_snd_port=1-8l" does not match a text that merely contains
    // it.
    auto has = [&](const std::string &t) {
        return std::find(info.texts.begin(), info.texts.end(), t) != info.texts.end();
    };
    for (const char *t : {
             "kernel_version=2.4.18-5mrvsmp",
             "parm_snd_index=1-8i",
             "parm_snd_id=1-8s",
             "parm_snd_enable=1-8i",
             "parm_snd_port=1-8l",
             "parm_snd_mpu_port=1-8l",
             "parm_snd_fm_port=1-8l",
             "parm_snd_irq=1-8i",
             "parm_snd_mpu_irq=1-8i",
             "parm_snd_dma8=1-8i",
             "parm_desc_snd_index=Index value for dt0197h based soundcard.",
             "parm_desc_snd_id=ID string for dt0197h based soundcard.",
             "parm_desc_snd_enable=Enable dt0197h based soundcard.",
             "parm_desc_snd_port=Port # for dt0197h driver.",
             "parm_desc_snd_mpu_port=MPU-401 port # for dt0197h driver.",
             "parm_desc_snd_fm_port=FM port # for dt0197h driver.",
             "parm_desc_snd_irq=IRQ # for dt0197h driver.",
             "parm_desc_snd_mpu_irq=MPU-401 IRQ # for dt0197h driver.",
             "parm_desc_snd_dma8=8-bit DMA # for dt0197h driver.",
             "info_parm_snd_index=enable:(snd_enable),allows:{{0,7}},unique,skill:required,"
             "dialog:list",
             "info_parm_snd_id=enable:(snd_enable),unique",
             "info_parm_snd_enable=allows:{{0,Disabled},{1,Enabled}},default:0,dialog:check",
             "info_parm_snd_port=enable:(snd_enable),allows:{{0,0x3fff}},base:16",
             "info_parm_snd_mpu_port=enable:(snd_enable),allows:{{0,0x3fff}},base:16",
             "info_parm_snd_fm_port=enable:(snd_enable),allows:{{0,0x3fff}},base:16",
             "info_parm_snd_irq=enable:(snd_enable),allows:{{5},{7},{9},{10,12},{14,15}},"
             "dialog:list",
             "info_parm_snd_mpu_irq=enable:(snd_enable),allows:{{5},{7},{9},{10,12},{14,15}},"
             "dialog:list",
             "info_parm_snd_dma8=enable:(snd_enable),allows:{{0,1},{3}},dialog:list",
         })
        EXPECT_TRUE(has(t)) << t;

    ASSERT_EQ(info.tables.size(), 1u);
    const auto &table = info.tables[0];
    EXPECT_EQ(table.type, "isapnp");
    // 40 bytes are 4 for the driver datum, 4 for the card identifier and 8 device entries of 4
    // bytes each.
    EXPECT_EQ(table.record_size, 40u);
    ASSERT_EQ(table.records.size(), 1u); // and the all-zero record that ends it
    const std::vector<uint8_t> &r = table.records[0];
    // Words are stored low byte first: the bytes 4A E2 give 0xE24A.
    auto word = [&](size_t at) { return uint16_t(r[at] | (r[at + 1] << 8)); };
    EXPECT_EQ(word(0) | (word(2) << 16), 0); // driver datum
    EXPECT_EQ(word(4), 0xE24A);
    EXPECT_EQ(word(6), 0x8816);
    EXPECT_EQ(id_text(word(4), word(6)), "RWB1688");
    EXPECT_EQ(id_text(word(8), word(10)), "@@@0001");
    EXPECT_EQ(id_text(word(12), word(14)), "@X@0001");
    EXPECT_EQ(id_text(word(16), word(18)), "@H@0001");
    // The three devices end at byte 20; the remaining five entries must be zero, as they are
    // unused.
    for (size_t at = 20; at < 40; ++at)
        EXPECT_EQ(r[at], 0) << at;

    // snd.o is passed along as the provider of the framework functions that pnpaudio.o uses.
    EXPECT_TRUE(linux24::check_module_file(kPnpaudio, {kSnd}).empty());
    EXPECT_TRUE(linux24::check_module_file(kSnd).empty());
}

// Follows one card through load, interrupt, unload and a second load with all parameters at their
// defaults.
TEST_F(PnpAudio, DefaultLoadRegistersTheFirstCardAndUnloadGivesEverythingBack)
{
    boot(kCard);
    // Taken after boot has loaded snd.o, so the later comparison counts just what pnpaudio
    // allocates.
    unsigned long live = linux24::alloc_stats().live;
    linux24::clear_kernel_log();
    ASSERT_TRUE(linux24::insmod(kPnpaudio)) << log_text();
    EXPECT_FALSE(log_has_level3()) << log_text();

    std::string l = listing();
    EXPECT_NE(l.find("card 0 id=card0 driver=DT-0197H short=\"Diamond Tech. DT-0197H\" "
                     "long=\"Diamond Tech. DT-0197H soundcard, Sound Blaster 16 at 0x220, irq 5, "
                     "dma 0\"\n"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find("  pcm 0 "), std::string::npos) << l;
    EXPECT_NE(l.find("  mixer "), std::string::npos) << l;
    EXPECT_NE(l.find("  midi 0 MPU-401 UART at 0x300, irq 7\n"), std::string::npos) << l;
    EXPECT_NE(l.find("  OPL3 at 0x388\n"), std::string::npos) << l;
    // Both timers come from the driver's single snd_opl3_timer_new call, which is given the device
    // numbers 0 and 1.
    EXPECT_NE(l.find("  timer 0 "), std::string::npos) << l;
    EXPECT_NE(l.find("  timer 1 "), std::string::npos) << l;
    EXPECT_NE(l.find("  hwdep 0 "), std::string::npos) << l;

    // The parameters began at their automatic values; these checks show that the configuration
    // wrote back the resources actually chosen.
    EXPECT_EQ(parm<long>("snd_port", 0), 0x220);
    EXPECT_EQ(parm<int>("snd_irq", 0), 5);
    EXPECT_EQ(parm<int>("snd_dma8", 0), 0);
    EXPECT_EQ(parm<long>("snd_mpu_port", 0), 0x300);
    EXPECT_EQ(parm<int>("snd_mpu_irq", 0), 7);
    EXPECT_EQ(parm<long>("snd_fm_port", 0), 0x388);
    // Slot 1 is disabled, so its default must survive the load.
    EXPECT_EQ(parm<long>("snd_port", 1), -1);

    // The DSP's interrupt on request reaches the framework's handler, which
    // acknowledges it: the line drops.
    out(0xF2, 0x22C);
    EXPECT_NE(listing().find("interrupts 1/0"), std::string::npos) << listing();
    // An interrupt that reached the handler but was not acknowledged at the card would leave the
    // line asserted.
    EXPECT_FALSE(pc->irq_asserted(5));

    ASSERT_TRUE(linux24::rmmod("pnpaudio"));
    EXPECT_EQ(listing(), "");
    // Silent ports show that unloading deactivated all the logical devices, not just that the card
    // left the listing.
    expect_card_silent();
    EXPECT_TRUE(linux24::claimed_resources().empty());
    EXPECT_TRUE(linux24::irq_handlers(5).empty());
    EXPECT_TRUE(linux24::irq_handlers(7).empty());
    EXPECT_EQ(linux24::alloc_stats().live, live);

    // Getting the same port, interrupt and DMA channel again shows that the first load released
    // them.
    ASSERT_TRUE(linux24::insmod(kPnpaudio)) << log_text();
    EXPECT_NE(listing().find("Sound Blaster 16 at 0x220, irq 5, dma 0"), std::string::npos);
    EXPECT_TRUE(linux24::faults().empty());
}

// One row of the table: the machine, the load parameters and the expected outcome. The strings are
// searched for as substrings, in the listing while the module is loaded and in the log.
struct LoadRun {
    const char *name;
    std::string machine;
    std::vector<std::string> params;
    // True when at least one card is accepted; a second card may still be refused, as in
    // SecondSlotDefaultsRefused.
    bool loads;
    std::vector<std::string> listing_has;
    std::vector<std::string> listing_lacks;
    std::vector<std::string> log_has; // with their level, "<3>..."
    int cards;
};

class PnpAudioRuns : public PnpAudio, public ::testing::WithParamInterface<LoadRun>
{
};

// Loads the module once per row, checks the outcome, unloads it if it loaded, and in both cases
// expects resources and allocations back at the starting level.
TEST_P(PnpAudioRuns, LoadsAsTheSettingsSay)
{
    const LoadRun &r = GetParam();
    boot(r.machine);
    unsigned long live = linux24::alloc_stats().live;
    linux24::LoadResult res = linux24::insmod(kPnpaudio, r.params);
    EXPECT_EQ(bool(res), r.loads) << res.message << "\n" << log_text();
    if (!r.loads) {
        // The reason for a refusal shows only in the log: init_module reports -ENODEV whether a
        // port was unusable, a device busy or no card present.
        EXPECT_EQ(res.error, -ENODEV) << res.message;
    }
    std::string l = listing();
    // The trailing space matters: "id=card0" and "soundcard," do not contain "card ", so each
    // card's heading counts once.
    EXPECT_EQ(count(l, "card "), r.cards) << l;
    for (const std::string &s : r.listing_has)
        EXPECT_NE(l.find(s), std::string::npos) << s << "\n" << l;
    for (const std::string &s : r.listing_lacks)
        EXPECT_EQ(l.find(s), std::string::npos) << s << "\n" << l;
    std::string log = log_text();
    for (const std::string &s : r.log_has)
        EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
    if (r.loads) {
        ASSERT_TRUE(linux24::rmmod("pnpaudio"));
    }
    // These checks hold for refused loads too, where the driver's own error paths had to do the
    // releasing.
    EXPECT_TRUE(linux24::claimed_resources().empty());
    EXPECT_EQ(linux24::alloc_stats().live, live);
    // Nothing was ever touched at the automatic value 0xffff.
    for (const hw::StrayAccess &s : pc->strays())
        EXPECT_LT(s.address, 0xFFF0u) << std::hex << s.address;
}

// Rows list name, machine, parameters, success, texts wanted, texts unwanted, log lines and card
// count. The card options separate similar defects: "refuse" makes the activation fail, "silent"
// lets it succeed but the part does not answer, and "missing" removes the device. For the MPU-401
// they differ in effect: refused or silent, the card loses MIDI but keeps FM at 0x388; missing, it
// loses both. For the audio device any defect costs the whole card.
INSTANTIATE_TEST_SUITE_P(
    Table, PnpAudioRuns,
    ::testing::Values(
        LoadRun{
            "ExplicitPort",
            kCard,
            {"snd_port=0x240"},
            true,
            {"Sound Blaster 16 at 0x240, irq 5, dma 0", "dsp \"Sound Blaster 16\" 4.13 at 0x240"},
            {},
            {},
            1},
        LoadRun{"IndexAndId",
                kCard,
                {"snd_index=3", "snd_id=dt"},
                true,
                {"card 3 id=dt driver=DT-0197H "},
                {},
                {},
                1},
        LoadRun{"TwoCardsDefaultsTakeOne",
                kCard + "\n" + kSecondCard,
                {},
                true,
                {"card 0 ", "at 0x220"},
                {"card 1 "},
                {},
                1},
        LoadRun{"TwoCardsSecondWithoutMidiAndFm",
                kCard + "\n" + kSecondCard,
                {"snd_enable=1,1", "snd_port=0xffff,0x260"},
                true,
                {"Sound Blaster 16 at 0x220", "Sound Blaster 16 at 0x260"},
                {},
                {},
                2},
        LoadRun{"SecondSlotDefaultsRefused",
                kCard + "\n" + kSecondCard,
                {"snd_enable=1,1"},
                true,
                {"card 0 ", "at 0x220"},
                {"card 1 "},
                {"<3>dt0197h: no usable audio port (-1)\n"},
                1},
        LoadRun{
            "NoCard", "ram 64M", {}, false, {}, {}, {"<3>no DT-0197H based soundcards found\n"}, 0},
        LoadRun{"OplActiveFromBoot",
                kCard + " active=opl",
                {},
                false,
                {},
                {},
                {"<3>no DT-0197H based soundcards found\n"},
                0},
        LoadRun{"MpuActivationRefused",
                kCard + " refuse=mpu",
                {},
                true,
                {"OPL3 at 0x388"},
                {"midi"},
                {"<3>dt0197h: MPU-401 isapnp configure failure\n"},
                1},
        LoadRun{"SilentMpu",
                kCard + " silent=mpu",
                {},
                true,
                {"OPL3 at 0x388"},
                {"midi"},
                {"<3>dt0197h: no MPU-401 device at 0x300 ?\n"},
                1},
        LoadRun{"SilentOpl",
                kCard + " silent=opl",
                {},
                true,
                {"midi 0 MPU-401 UART at 0x300"},
                {"OPL", "timer", "hwdep"},
                {"<3>dt0197h: no OPL device at 0x388-0x38a ?\n"},
                1},
        LoadRun{"NoMpuDevice",
                kCard + " missing=mpu",
                {},
                true,
                {"at 0x220"},
                {"midi", "OPL", "ffff"},
                {},
                1},
        LoadRun{"NoAudioDevice",
                kCard + " missing=audio",
                {},
                false,
                {},
                {},
                {"<3>dt0197h: the card has no audio device\n"},
                0},
        LoadRun{"SilentAudio",
                kCard + " silent=audio",
                {},
                false,
                {},
                {},
                {"<3>no DT-0197H based soundcards found\n"},
                0},
        LoadRun{"DamagedResourceData",
                kCard + " damaged=1",
                {},
                false,
                {},
                {},
                {"<3>isapnp: card 1: damaged resource data, skipped\n",
                 "<3>no DT-0197H based soundcards found\n"},
                0},
        LoadRun{"DamagedFirstCardSecondWorks",
                kCard + " damaged=1\n" + kSecondCard,
                {},
                true,
                {"at 0x220"},
                {},
                {"<3>isapnp: card 1: damaged resource data, skipped\n"},
                1},
        LoadRun{"MidiAndFmSwitchedOff",
                kCard,
                {"snd_mpu_port=0", "snd_fm_port=-1"},
                true,
                {"at 0x220"},
                {"midi", "OPL"},
                {},
                1},
        LoadRun{"PortOutsideTheCardsRange",
                kCard,
                {"snd_port=0x3000"},
                false,
                {},
                {},
                {"<3>dt0197h: AUDIO isapnp configure failure\n"},
                0}),
    [](const ::testing::TestParamInfo<LoadRun> &i) { return std::string(i.param.name); });

// Two conflicts with others in the same kernel: first an occupied port range, which the automatic
// choice works around, then an occupied card index, which it cannot.
TEST_F(PnpAudio, ClaimedPortsAndTakenIndexAndOtherOwnersDevices)
{
    boot(kCard);
    // Ports 0x220 taken by another driver: Plug and Play gives 0x240.
    linux24::call_in_kernel([] { request_region(0x220, 16, "other"); });
    ASSERT_TRUE(linux24::insmod(kPnpaudio));
    EXPECT_NE(listing().find("Sound Blaster 16 at 0x240"), std::string::npos) << listing();
    // The value written back must be the alternative that was chosen, not the usual 0x220.
    EXPECT_EQ(parm<long>("snd_port", 0), 0x240);
    EXPECT_EQ(in(0x22A), 0xFF); // nothing answers at 0x220
    ASSERT_TRUE(linux24::rmmod("pnpaudio"));
    // Gives back the range the test itself claimed, with the same start and length, before the
    // second part.
    linux24::call_in_kernel([] { release_region(0x220, 16); });

    // Index 0 taken in the framework: no card.
    using New = void *(int, const char *, void *, int);
    using Free = int(void *);
    // The framework is called directly to play the other driver. The casts rely on New and Free
    // matching the real functions' parameters.
    auto card_new = linux24::module_function<New>("snd", "snd_card_new");
    auto card_free = linux24::module_function<Free>("snd", "snd_card_free");
    ASSERT_TRUE(card_new && card_free);
    void *other = nullptr;
    linux24::call_in_kernel([&] { other = card_new(0, "other", nullptr, 0); });
    ASSERT_NE(other, nullptr);
    // The index is fixed at 0, so the driver cannot be moved to a free one. The card allocation
    // fails before any logical device is configured, which is why the ports must stay silent.
    linux24::LoadResult r = linux24::insmod(kPnpaudio, {"snd_index=0"});
    EXPECT_EQ(r.error, -ENODEV);
    expect_card_silent();
    // The foreign card is the test's own and is freed here, not by the driver.
    linux24::call_in_kernel([&] { card_free(other); });
}

// The driver finds the audio and MPU-401 devices inactive before it meets the active OPL. It must
// refuse the card without switching the OPL off, which works only because it forgets the device
// pointers before the card is freed.
TEST_F(PnpAudio, ActiveDeviceOfAnotherOwnerStaysActive)
{
    boot(kCard + " active=opl");
    EXPECT_EQ(linux24::insmod(kPnpaudio).error, -ENODEV);
    // An inactive part would read 0xFF, so 0x00 proves that the chip still decodes its port.
    EXPECT_EQ(in(0x388), 0x00); // the OPL still answers
    EXPECT_EQ(in(0x22A), 0xFF); // the audio part was never activated
    EXPECT_EQ(in(0x301), 0xFF);
}

// Nine values for an array of eight, a word for a number, and a list whose second element is bad:
// the loader rejects each of them before init_module runs.
TEST_F(PnpAudio, MalformedParametersRefuseTheLoadBeforeInit)
{
    boot(kCard);
    linux24::clear_kernel_log();
    for (const std::vector<std::string> &p : std::vector<std::vector<std::string>>{
             {"snd_port=1,2,3,4,5,6,7,8,9"}, {"snd_irq=five"}, {"snd_enable=1,x"}}) {
        linux24::LoadResult r = linux24::insmod(kPnpaudio, p);
        EXPECT_FALSE(r) << p[0];
        EXPECT_FALSE(r.message.empty());
    }
    // An empty log shows that init_module did not start; with no card accepted it would have
    // printed its own error.
    EXPECT_EQ(log_text(), "");
    expect_card_silent();
}

// Repeats the load while a different allocation fails each time. Both a refused load and a card
// lacking an optional part are acceptable, but after either one nothing may remain allocated,
// claimed or active.
TEST_F(PnpAudio, EachAllocationFailingGivesACardOrACleanRefusal)
{
    boot(kCard);
    unsigned long live = linux24::alloc_stats().live;
    ASSERT_TRUE(linux24::insmod(kPnpaudio));
    // The listing of an undisturbed load is the yardstick for telling a complete card from a
    // partial one.
    const std::string full = listing();
    ASSERT_TRUE(linux24::rmmod("pnpaudio"));
    int refused = 0, partial = 0;
    for (unsigned k = 0;; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        // Keeps the loop finite should the complete listing never come back.
        ASSERT_LT(k, 100u);
        linux24::fail_allocations(1, k);
        linux24::LoadResult r = linux24::insmod(kPnpaudio);
        // Switched off again at once, so that the listing and the unload below are not hit by the
        // failure.
        linux24::fail_allocations(0, 0);
        bool whole = false;
        if (r) {
            std::string l = listing();
            EXPECT_EQ(count(l, "card "), 1) << l;
            whole = l == full;
            // Adds 1 when the card came up without some part, as happens when the MIDI or FM setup
            // fails and the driver carries on.
            partial += !whole;
            ASSERT_TRUE(linux24::rmmod("pnpaudio"));
        } else {
            // The probe's own error, such as -ENOMEM from the card allocation, reaches the loader
            // as -ENODEV.
            EXPECT_EQ(r.error, -ENODEV);
            ++refused;
        }
        EXPECT_EQ(listing(), "");
        EXPECT_TRUE(linux24::claimed_resources().empty());
        expect_card_silent();
        EXPECT_EQ(linux24::alloc_stats().live, live);
        // A complete listing means that k has passed the last allocation of the load. Until then
        // each round checks the cleanup after one particular failure.
        if (whole)
            break; // no allocation failed: all were tried
    }
    // Both outcomes must have occurred; otherwise the loop could pass without exercising the
    // refusal paths or the reduced card.
    EXPECT_GT(refused, 0);
    EXPECT_GT(partial, 0);
    EXPECT_TRUE(linux24::faults().empty());
}

} // namespace
