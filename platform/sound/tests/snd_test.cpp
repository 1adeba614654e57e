// The sound-card framework module on a simulated PC whose DT-0197H parts
// are active from power-up: card indexes and ids, the private record and
// release, parts that give back what they claimed, and failed probes.
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "sound/snd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

// MODULE_DIR has to be a string literal supplied by the build; it is joined here with the object
// name that SetUp hands to insmod.
const std::string kSnd = std::string(MODULE_DIR) + "/snd.o";

// Each test gets its own simulated PC and a newly loaded module. SetUp builds the machine, boots
// the kernel host on it, loads the module and looks up its entry points by name; TearDown shuts
// the host down.
class Snd : public ::testing::Test
{
  public:
    void SetUp() override
    {
        pc = std::make_unique<hw::Pc>();
        std::string error;
        ASSERT_TRUE(pc->load_text("isapnp RWB1688 serial 1 model dt0197h active=audio,mpu,opl\n",
                                  "t", error))
            << error;
        linux24::BootOptions o;
        // The options take a raw pointer, so the fixture stays the owner. TearDown runs before the
        // fixture's members are destroyed, so the machine outlives the shutdown.
        o.machine = pc.get();
        linux24::boot(o);
        ASSERT_TRUE(linux24::insmod(kSnd));
        // decltype takes the function type from the declaration in snd.h, so the pointer follows
        // any change of signature there; only the name is repeated as text.
        card_new = fn<decltype(snd_card_new)>("snd_card_new");
        card_register = fn<decltype(snd_card_register)>("snd_card_register");
        card_free = fn<decltype(snd_card_free)>("snd_card_free");
        sbdsp_create = fn<decltype(snd_sbdsp_create)>("snd_sbdsp_create");
        sb_interrupt = fn<decltype(snd_sb16dsp_interrupt)>("snd_sb16dsp_interrupt");
        mpu_new = fn<decltype(snd_mpu401_uart_new)>("snd_mpu401_uart_new");
        opl_create = fn<decltype(snd_opl3_create)>("snd_opl3_create");
        listing_fn = fn<decltype(snd_cards_listing)>("snd_cards_listing");
        // Taken after insmod, so what the module allocates while loading is part of the baseline.
        // The tests compare with it after freeing their cards.
        live = linux24::alloc_stats().live;
    }
    void TearDown() override { linux24::shutdown(); }

    template <typename F> F *fn(const char *name)
    {
        // F is a function type, not a pointer type. A missing name is reported without ending
        // SetUp, so the remaining lookups still run and report theirs.
        F *f = linux24::module_function<F>("snd", name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    static void k(const std::function<void()> &f) { linux24::call_in_kernel(f); }
    std::string listing()
    {
        char buf[4096];
        // The module's calls go through k(), with results carried out by reference and checked
        // afterwards. The listing must end in a null byte within the 4096 bytes, as the return
        // builds a string from the array.
        k([&] { listing_fn(buf, sizeof buf); });
        return buf;
    }
    static bool claimed(const std::string &what)
    {
        auto r = linux24::claimed_resources();
        // The whole entry must match, so a wrong range, a wrong owner name or a different number
        // of hex digits all count as not claimed.
        return std::find(r.begin(), r.end(), what) != r.end();
    }

    std::unique_ptr<hw::Pc> pc;
    unsigned long live = 0;
    decltype(snd_card_new) *card_new = nullptr;
    decltype(snd_card_register) *card_register = nullptr;
    decltype(snd_card_free) *card_free = nullptr;
    decltype(snd_sbdsp_create) *sbdsp_create = nullptr;
    decltype(snd_sb16dsp_interrupt) *sb_interrupt = nullptr;
    decltype(snd_mpu401_uart_new) *mpu_new = nullptr;
    decltype(snd_opl3_create) *opl_create = nullptr;
    decltype(snd_cards_listing) *listing_fn = nullptr;
};

// A plain function pointer carries no captured state, so the count lives outside the fixture and
// the test has to reset it before use.
int released;
void count_release(struct snd_card *card)
{
    EXPECT_EQ(card->parts, nullptr); // the parts went first
    ++released;
}

TEST_F(Snd, CardIndexesIdsAndTheirRelease)
{
    snd_card *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
    k([&] {
        // An index of -1 asks for a free one: a gets 0 and b gets 1. That makes c's explicit 1 a
        // duplicate, and SNDRV_CARDS is refused as an index too; both give null.
        a = card_new(-1, nullptr, nullptr, 12);
        b = card_new(-1, "a-rather-long-card-id", nullptr, 0);
        c = card_new(1, "taken", nullptr, 0);
        d = card_new(SNDRV_CARDS, "out", nullptr, 0);
        e = card_new(7, "last", nullptr, 0);
    });
    ASSERT_TRUE(a && b && e);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(a->number, 0);
    EXPECT_STREQ(a->id, "card0");
    EXPECT_EQ(b->number, 1);
    // The id is cut to 15 characters. A null id, as for a, becomes "card" and the index.
    EXPECT_STREQ(b->id, "a-rather-long-c");
    EXPECT_EQ(e->number, 7);
    ASSERT_NE(a->private_data, nullptr);
    // A private size of 0 gives a null pointer, while the 12 bytes asked for a must arrive zeroed.
    EXPECT_EQ(b->private_data, nullptr);
    const unsigned char *priv = static_cast<const unsigned char *>(a->private_data);
    EXPECT_TRUE(std::all_of(priv, priv + 12, [](unsigned char x) { return x == 0; }));

    // Only registered cards are listed.
    k([&] {
        strcpy(a->driver, "X");
        card_register(a);
    });
    std::string l = listing();
    EXPECT_NE(l.find("card 0 id=card0 driver=X"), std::string::npos) << l;
    // Card b holds index 1 but was never registered, so it must not show up.
    EXPECT_EQ(l.find("card 1"), std::string::npos) << l;

    released = 0;
    a->private_free = count_release;
    int r = 0;
    k([&] {
        // Freeing null is an error answer, not a crash. Of the three real cards just a has a
        // release function, hence the count of 1 below; b and e are freed without ever having been
        // registered.
        r = card_free(nullptr);
        card_free(a);
        card_free(b);
        card_free(e);
    });
    EXPECT_EQ(r, -EINVAL);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(listing(), "");
    k([&] { a = card_new(-1, nullptr, nullptr, 0); }); // index 0 free again
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->number, 0);
    k([&] { card_free(a); });
    EXPECT_EQ(linux24::alloc_stats().live, live);
}

TEST_F(Snd, PartsClaimWhatTheyUseAndGiveItBack)
{
    snd_card *card = nullptr;
    snd_sb *chip = nullptr, *second = nullptr;
    snd_opl3 *opl = nullptr;
    int r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    k([&] {
        card = card_new(-1, nullptr, nullptr, 0);
        r1 = sbdsp_create(card, 0x220, 5, sb_interrupt, 1, -1, SB_HW_AUTO, &chip);
        // The same ports are asked for again on purpose. The refusal must leave second null and
        // must not disturb the first chip's claims, which are checked below.
        r2 = sbdsp_create(card, 0x220, 5, sb_interrupt, 1, -1, SB_HW_AUTO, &second);
        r3 = mpu_new(card, 0, MPU401_HW_MPU401, 0x330, 0, 9, SA_INTERRUPT, nullptr);
        r4 = opl_create(card, 0x388, 0x38A, OPL3_HW_AUTO, 0, &opl);
        card_register(card);
    });
    // This one is an ASSERT because chip is dereferenced below.
    ASSERT_EQ(r1, 0);
    EXPECT_EQ(r2, -EBUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(linux24::log_contains("sb: cannot claim ports 0x220-0x22f"));
    EXPECT_EQ(r3, 0);
    EXPECT_EQ(r4, 0);
    EXPECT_STREQ(chip->name, "Sound Blaster 16");
    // The major version is in the high byte and the minor in the low one: 0x40D is 4 and 13,
    // listed as 4.13.
    EXPECT_EQ(chip->version, 0x40D);
    EXPECT_TRUE(claimed("io 0220-022f SoundBlaster"));
    EXPECT_TRUE(claimed("io 0330-0331 MPU-401 UART"));
    EXPECT_TRUE(claimed("io 0388-0389 OPL2/3 (left)"));
    EXPECT_TRUE(claimed("io 038a-038b OPL2/3 (right)"));
    EXPECT_TRUE(claimed("dma 1 SoundBlaster - 8bit"));
    // Comparing the whole list also shows that the refused second create left no extra handler on
    // the line.
    EXPECT_EQ(linux24::irq_handlers(5), std::vector<std::string>{"SoundBlaster"});
    EXPECT_EQ(linux24::irq_handlers(9), std::vector<std::string>{"MPU-401 UART"});
    std::string l = listing();
    EXPECT_NE(l.find("  dsp \"Sound Blaster 16\" 4.13 at 0x220, irq 5, dma 1"), std::string::npos)
        << l;
    EXPECT_NE(l.find("  midi 0 MPU-401 UART at 0x330, irq 9"), std::string::npos) << l;
    EXPECT_NE(l.find("  OPL3 at 0x388"), std::string::npos) << l;

    // Just the card is freed; its parts have to hand back their ports, DMA channel and interrupts
    // along with it.
    k([&] { card_free(card); });
    EXPECT_TRUE(linux24::claimed_resources().empty());
    EXPECT_TRUE(linux24::irq_handlers(5).empty());
    EXPECT_TRUE(linux24::irq_handlers(9).empty());
    EXPECT_EQ(linux24::alloc_stats().live, live);
}

TEST_F(Snd, FailedProbesAreLoggedAndHoldNothing)
{
    snd_card *card = nullptr;
    snd_sb *chip = nullptr;
    int dsp = 0, mpu = 0, opl = 0;
    linux24::clear_kernel_log();
    k([&] {
        card = card_new(-1, nullptr, nullptr, 0);
        // These addresses are unclaimed but no matching part answers there, so the result is
        // -ENODEV and not the -EBUSY of an occupied range.
        dsp = sbdsp_create(card, 0x240, 7, sb_interrupt, 0, -1, SB_HW_AUTO, &chip);
        mpu = mpu_new(card, 0, MPU401_HW_MPU401, 0x300, 0, -1, 0, nullptr);
        opl = opl_create(card, 0x390, 0x392, OPL3_HW_AUTO, 0, nullptr);
    });
    EXPECT_EQ(dsp, -ENODEV);
    EXPECT_EQ(mpu, -ENODEV);
    EXPECT_EQ(opl, -ENODEV);
    EXPECT_EQ(chip, nullptr);
    std::vector<std::string> lines;
    for (const auto &e : linux24::kernel_log()) {
        // Level 3 is the kernel's KERN_ERR.
        EXPECT_EQ(e.level, 3) << e.text;
        lines.push_back(e.text);
    }
    // Equality of the whole list demands one line for each failed probe, in call order, and
    // nothing else since the log was cleared.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"sb: no DSP found at 0x240\n", "mpu401: no UART at 0x300\n",
                                        "opl3: no OPL2/3 at 0x390\n"}));
    // Checked while the card still exists, so it is the failed calls that gave their claims back,
    // not card_free.
    EXPECT_TRUE(linux24::claimed_resources().empty());
    EXPECT_TRUE(linux24::irq_handlers(7).empty());
    k([&] { card_free(card); });
    EXPECT_EQ(linux24::alloc_stats().live, live);
}

} // namespace
