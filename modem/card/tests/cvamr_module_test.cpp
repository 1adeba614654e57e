// cvamr.o loaded as insmod loads it on the simulated PC's presets, after
// cvmdm.o and a test module that answers card registration in the core's
// place and records it (loaded before cvmdm.o, so its calls are the ones
// cvamr binds to); and what cvamr needs of the real core.
#include "hw/pc.h"
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <gtest/gtest.h>

namespace
{

const std::string modules = LINUX24_MODULE_DIR;
const std::string test_modules = CARD_TEST_MODULE_DIR;

// The fixture has no SetUp, so each case must call boot() with the machine it needs before it uses
// pc or any linux24 call.
class CvamrModule : public ::testing::Test
{
  protected:
    void boot(const char *machine, const std::vector<std::string> &core_params = {})
    {
        // A case that loops over machines calls boot() again with no TearDown in between. The
        // running kernel holds a plain pointer to the old PC, so it must be shut down before pc is
        // replaced.
        if (linux24::booted())
            linux24::shutdown();
        pc = std::make_unique<hw::Pc>();
        std::string error;
        // An ASSERT in this helper returns from boot() only; the calling case goes on, with the
        // failure already recorded.
        ASSERT_TRUE(pc->load(std::string(HW_MACHINE_DIR) + "/" + machine + ".machine", error))
            << error;
        linux24::BootOptions o;
        o.machine = pc.get();
        o.module_dir = modules;
        linux24::boot(o);
        // The test module answers the registrations in the core's place:
        // loaded first, its two calls are the ones cvamr binds to.
        auto r = linux24::insmod(test_modules + "/fake_core.o", core_params);
        ASSERT_TRUE(r) << r.message;
        r = linux24::insmod(modules + "/cvmdm.o", {"country_file=/nonexistent"});
        ASSERT_TRUE(r) << r.message;
        // Drops what loading the two modules logged, so the exact comparisons in the cases see
        // only lines that come after boot().
        linux24::clear_kernel_log();
        linux24::clear_faults();
    }
    void TearDown() override
    {
        // Read while the kernel is still up. A fault left by any case fails it here, even if its
        // own checks all passed.
        EXPECT_EQ(linux24::faults(), std::vector<std::string>{});
        linux24::shutdown();
    }
    std::string record()
    {
        char buf[2048];
        linux24::call_in_kernel([&] {
            // The template argument gives the function's type, which must match fake_core_record's
            // declaration. That function writes at most size - 1 bytes and then a zero, so buf is
            // a proper string even when the record is empty.
            linux24::module_function<int(char *, int)>("fake_core", "fake_core_record")(buf,
                                                                                        sizeof buf);
        });
        return buf;
    }
    // The kernel log's lines that start with one of the prefixes, with
    // their levels.
    std::vector<std::string> log_of(const std::vector<std::string> &prefixes)
    {
        std::vector<std::string> lines;
        for (const auto &e : linux24::kernel_log())
            for (const auto &p : prefixes)
                if (e.text.rfind(p, 0) == 0) {
                    lines.push_back("<" + std::to_string(e.level) + ">" + e.text);
                    // Lists a line once even if two of the prefixes match it.
                    break;
                }
        return lines;
    }
    std::vector<std::string> card_log() { return log_of({"Corvane", "amrmo", "force"}); }
    // The result is null when the machine has no such function, so callers may dereference it only
    // for slots their preset contains.
    pci_dev *slot(unsigned dev, unsigned fn) { return pci_find_slot(0, PCI_DEVFN(dev, fn)); }
    // The booted kernel uses this object through a raw pointer. As a member it is destroyed after
    // TearDown, and so after the shutdown there.
    std::unique_ptr<hw::Pc> pc;
};

TEST_F(CvamrModule, ProbesTheIch2ModemFunctionAndRegistersItsCard)
{
    boot("ich2");
    auto r = linux24::insmod(modules + "/cvamr.o");
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(
        card_log(),
        (std::vector<std::string>{
            "<6>Corvane AMRMO modem.\n",
            "<6>amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card...\n"}));
    // The number is the test module's count of distinct card pointers and the value after the
    // arrow is its answer, so this is one card, accepted.
    EXPECT_EQ(record(), "register #1 -> 0\n");
    EXPECT_NE(slot(0x1f, 6)->driver, nullptr);
    EXPECT_NE(slot(0x1f, 6)->driver_data, nullptr);
    EXPECT_EQ(slot(0x1f, 5)->driver, nullptr) << "the audio function is not in the table";
    EXPECT_EQ(linux24::irq_handlers(11), (std::vector<std::string>{"amrmo"}));
    // A count above 0 would make the rmmod below fail.
    EXPECT_EQ(linux24::module_use_count("cvamr"), 0);

    ASSERT_TRUE(linux24::rmmod("cvamr"));
    // Reading the record does not clear it, so the registration line is still in front. The
    // version comes from a GetProp(15) call that the test module makes on the card during
    // unregistration.
    EXPECT_EQ(record(), "register #1 -> 0\nunregister #1 (version 262) -> 0\n")
        << "unregistered while still whole, before it was destroyed";
    EXPECT_TRUE(linux24::irq_handlers(11).empty());
    EXPECT_EQ(slot(0x1f, 6)->driver, nullptr);
    // And it loads again.
    r = linux24::insmod(modules + "/cvamr.o");
    EXPECT_TRUE(r) << r.message;
}

TEST_F(CvamrModule, RefusedLoads)
{
    // In the first row the function 8086:2446 is found and probed, then turned down because the
    // parameters ask for device 0x2416. In the other two rows no probe line follows the banner.
    struct Case {
        const char *machine;
        std::vector<std::string> params;
        std::vector<std::string> lines;
    } cases[] = {
        {"ich2",
         {"vendor=0x8086", "device=0x2416"},
         {"<6>Corvane AMRMO modem.\n",
          "<6>amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card...\n",
          "<4>force configured for only 8086/2416 cards.\n"}},
        {"none", {}, {"<6>Corvane AMRMO modem.\n"}},
        {"sis-audio", {}, {"<6>Corvane AMRMO modem.\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        boot(c.machine);
        auto r = linux24::insmod(modules + "/cvamr.o", c.params);
        EXPECT_EQ(r.error, -ENODEV) << r.message;
        EXPECT_FALSE(linux24::module_loaded("cvamr"));
        EXPECT_EQ(card_log(), c.lines);
        // An empty record means that no card got as far as register_pexan_card.
        EXPECT_EQ(record(), "");
        pci_dev *d;
        // pci_for_each_dev is a loop header, so the EXPECT_EQ after it is the loop body and runs
        // for each device.
        pci_for_each_dev(d) EXPECT_EQ(d->driver, nullptr) << d->slot_name;
        // A driver left registered would be reported as left behind.
        EXPECT_TRUE(linux24::faults().empty());
    }
}

TEST_F(CvamrModule, TakesItsDeviceFromADriverLoadedBefore)
{
    boot("ich2");
    // Loaded first, so the grabber is already bound to 00:1f.6 when cvamr arrives.
    auto r = linux24::insmod(test_modules + "/grabber.o");
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(linux24::log_contains("grabber: takes 00:1f.6"));
    r = linux24::insmod(modules + "/cvamr.o");
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(
        log_of({"grabber", "amrmo"}),
        (std::vector<std::string>{
            "<6>grabber: takes 00:1f.6\n", "<6>grabber: gives up 00:1f.6\n",
            "<6>amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card...\n"}));
    EXPECT_EQ(record(), "register #1 -> 0\n");
    ASSERT_TRUE(linux24::rmmod("cvamr"));
    ASSERT_TRUE(linux24::rmmod("grabber"));
    // The log has not been cleared since boot(), so the one line is the release seen during
    // cvamr's load. A second line would mean that the grabber still had the device when it was
    // removed.
    EXPECT_EQ(log_of({"grabber: gives"}).size(), 1u) << "the grabber no longer held the device";
}

TEST_F(CvamrModule, SecondCardRefusedByTheCoreIsDestroyed)
{
    // The parameter goes to fake_core.o: with busy set, a registration made while another card is
    // registered is answered -16.
    boot("ich2-twin", {"busy=1"});
    auto r = linux24::insmod(modules + "/cvamr.o");
    // The load as a whole succeeds although one of the two probes fails, because the other card is
    // bound.
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(
        log_of({"amrmo"}),
        (std::vector<std::string>{
            "<6>amrmo: probe 8086:7196 Intel Corp. 82440MX AC'97 Modem Controller : ICH card...\n",
            "<6>amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card...\n"}));
    // Numbers follow probe order: the 8086:7196 card comes first and keeps its registration and
    // interrupt 9, and the 8086:2446 card on interrupt 11 is the one refused.
    EXPECT_EQ(record(), "register #1 -> 0\nregister #2 -> -16\n");
    EXPECT_EQ(linux24::irq_handlers(9), (std::vector<std::string>{"amrmo"}));
    EXPECT_TRUE(linux24::irq_handlers(11).empty()) << "the refused card freed its interrupt";
    EXPECT_EQ(slot(0x1f, 6)->driver, nullptr) << "its probe failed";
    ASSERT_TRUE(linux24::rmmod("cvamr"));
    EXPECT_TRUE(linux24::irq_handlers(9).empty());
}

TEST_F(CvamrModule, NeedsNothingBeyondTheKernelAndTheCore)
{
    boot("none");
    // Only cvmdm.o is named as a provider, so a symbol that just the test module exports would
    // show up in the list.
    EXPECT_EQ(linux24::check_module_file(modules + "/cvamr.o", {modules + "/cvmdm.o"}),
              std::vector<std::string>{});
}

} // namespace
