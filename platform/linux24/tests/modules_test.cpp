// Loading and unloading modules: exports between modules, unresolved
// symbols, parameters, use counts, request_module and modprobe -r.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/pci.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{

// Loads small test modules into a booted layer and checks what insmod, rmmod and the kernel calls
// return, what reaches the kernel log and which faults are recorded. A module is named by its file
// path for insmod and the file-reading tools, and by its bare name once loaded. Calls that need
// process context go through call_in_kernel. The two fixtures differ in their setup: Modules names
// the module directory at boot and demands an empty fault list at the end, ArrayModules does
// neither.
const std::string dir = TEST_MODULE_DIR;
std::string module(const char *name)
{
    return dir + "/" + name + ".o";
}

// A test that provokes faults on purpose must check and clear them before it ends, or TearDown
// fails it.
class Modules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::BootOptions o;
        // request_module and inter_module_get_request are given bare names, so the layer has to
        // know the directory; insmod gets a full path.
        o.module_dir = dir;
        linux24::boot(o);
        linux24::clear_kernel_log();
        linux24::clear_faults();
    }
    void TearDown() override
    {
        // The faults are read while the layer is still up, before shutdown.
        EXPECT_TRUE(linux24::faults().empty());
        linux24::shutdown();
    }
};

TEST_F(Modules, SecondModuleLinksAgainstTheFirstsExport)
{
    // The label and base given here reach the module before init_module runs, so its first message
    // already shows them, with twice = 2 * 40 = 80.
    auto r = linux24::insmod(module("provider"), {"base=40", "label=first"});
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(linux24::log_contains("provider: base=40 label=first twice=80"));
    r = linux24::insmod(module("consumer"));
    ASSERT_TRUE(r) << r.message;
    // The consumer calls provider_add(2, 3) in the loaded provider: 40 + 2 + 3 = 45.
    EXPECT_TRUE(linux24::log_contains("consumer: sum=45"));

    // The link alone holds the provider, as nothing has raised its use count. Unloading works in
    // the reverse order of loading.
    r = linux24::rmmod("provider");
    EXPECT_EQ(r.error, -EBUSY);
    EXPECT_NE(r.message.find("in use by consumer"), std::string::npos) << r.message;
    EXPECT_TRUE(linux24::rmmod("consumer"));
    EXPECT_TRUE(linux24::rmmod("provider"));
    EXPECT_TRUE(linux24::log_contains("provider: gone"));
    EXPECT_TRUE(linux24::loaded_modules().empty());
}

TEST_F(Modules, MissingSymbolIsRefusedWithItsName)
{
    auto r = linux24::insmod(module("orphan"));
    EXPECT_EQ(r.error, -ENOENT);
    EXPECT_NE(r.message.find("orphan: unresolved symbol symbol_nobody_exports"), std::string::npos)
        << r.message;
    EXPECT_FALSE(linux24::module_loaded("orphan"));

    // The consumer without its provider is refused the same way.
    r = linux24::insmod(module("consumer"));
    // SetUp booted a fresh layer, so no provider is loaded to supply the symbol.
    EXPECT_NE(r.message.find("unresolved symbol provider_add"), std::string::npos) << r.message;
}

TEST_F(Modules, OnlyExportedNamesLeaveAModule)
{
    auto exports = linux24::module_exports(module("provider"));
    // Sorted so that the comparison does not depend on the order of the symbol table.
    std::sort(exports.begin(), exports.end());
    // Comparing the whole list also proves that the static helper and the static parameters are
    // not exported.
    EXPECT_EQ(exports, (std::vector<std::string>{"cleanup_module", "init_module", "provider_add",
                                                 "provider_hold", "provider_release"}));
}

TEST_F(Modules, DynamicSectionNeedsNothingBeyondTheLayer)
{
    for (const char *name : {"provider", "orphan", "failing"}) {
        auto problems = linux24::check_module_file(module(name));
        // orphan is the one file of the three that is expected to have a problem, and exactly one.
        if (std::string(name) == "orphan")
            EXPECT_EQ(problems, std::vector<std::string>{"needs symbol_nobody_exports"});
        else
            EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
    }
    // The second argument lists module files whose exports count as available, which covers the
    // consumer's need for provider_add.
    EXPECT_TRUE(linux24::check_module_file(module("consumer"), {module("provider")}).empty());
}

// Nothing runs a 2.4 module's static constructors: the loader refuses a
// module that has any, before any of its code runs.
TEST_F(Modules, StaticConstructorsAreRefused)
{
    // This check reads the file without loading it; the insmod below must refuse the same module
    // on its own.
    EXPECT_EQ(linux24::check_module_file(module("constructor")),
              std::vector<std::string>{"runs static constructors (.init_array)"});
    auto r = linux24::insmod(module("constructor"));
    EXPECT_EQ(r.error, -ENOEXEC);
    EXPECT_NE(r.message.find("constructor: has static constructors (.init_array)"),
              std::string::npos)
        << r.message;
    EXPECT_FALSE(linux24::module_loaded("constructor"));
    // Both the constructor and init_module print when they run, so the absence of both messages
    // shows that no code of the module was started.
    EXPECT_FALSE(linux24::log_contains("constructor: ran"));
    EXPECT_FALSE(linux24::log_contains("constructor: init_module"));
}

TEST_F(Modules, ParametersAreCheckedBeforeTheModuleStarts)
{
    // message is a part of the expected text. The last case names a function that exists in the
    // module but was not declared with MODULE_PARM, so it is as unknown as a made-up name.
    struct Case {
        std::vector<std::string> params;
        const char *message;
    } cases[] = {
        {{"nosuch=1"}, "provider: unknown parameter 'nosuch'"},
        {{"base=12abc"}, "invalid integer 12abc"},
        {{"base"}, "needs a value"},
        {{"helper_not_exported=1"}, "unknown parameter 'helper_not_exported'"},
    };
    for (const Case &c : cases) {
        auto r = linux24::insmod(module("provider"), c.params);
        EXPECT_EQ(r.error, -EINVAL);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        // A refusal must leave nothing loaded, otherwise the next case would meet -EEXIST instead
        // of its own error.
        EXPECT_FALSE(linux24::module_loaded("provider"));
    }
    ASSERT_TRUE(linux24::insmod(module("provider"), {"base=0x10"}));
    // Integers take a hex prefix: 0x10 is stored as 16. The label was not given and keeps its
    // default.
    EXPECT_TRUE(linux24::log_contains("base=16 label=none"));
}

TEST_F(Modules, FailedStartLeavesNothingLoaded)
{
    auto r = linux24::insmod(module("failing"));
    // The negative value that init_module returned comes back as the error of insmod.
    EXPECT_EQ(r.error, -ENODEV);
    EXPECT_FALSE(linux24::module_loaded("failing"));
    EXPECT_TRUE(linux24::log_contains("failing: no device"));
    EXPECT_EQ(linux24::insmod(module("provider")).error, 0);
    // The second load of a module that is already in is refused; the first one stays loaded.
    EXPECT_EQ(linux24::insmod(module("provider")).error, -EEXIST);
}

TEST_F(Modules, RmmodIsRefusedWhileTheUseCountIsAboveZero)
{
    ASSERT_TRUE(linux24::insmod(module("provider")));
    // The returned functions point into the module's code, so they may be called only while it is
    // loaded.
    auto hold = linux24::module_function<void()>("provider", "provider_hold");
    auto release = linux24::module_function<void()>("provider", "provider_release");
    EXPECT_EQ(linux24::module_symbol("provider", "helper_not_exported"), nullptr);
    ASSERT_TRUE(hold && release);
    // The function changes the provider's own use count, which stays raised after the call
    // returns.
    linux24::call_in_kernel(hold);
    EXPECT_EQ(linux24::module_use_count("provider"), 1);
    auto r = linux24::rmmod("provider");
    EXPECT_EQ(r.error, -EBUSY);
    // No other module links to the provider here, so the message carries the plain error text and
    // not the "in use by" form.
    EXPECT_EQ(r.message, "rmmod: provider: Device or resource busy");
    linux24::call_in_kernel(release);
    EXPECT_TRUE(linux24::rmmod("provider"));
}

TEST_F(Modules, ModuleStartingUpCanRequestOneThatLinksAgainstIt)
{
    // init_module of the requester returns the result of request_module, so insmod succeeds only
    // if the nested load did. For that, the requester's export must be available before its own
    // init_module has returned.
    auto r = linux24::insmod(module("requester"));
    ASSERT_TRUE(r) << r.message;
    EXPECT_TRUE(linux24::log_contains("requested: value=42"));
    // The requested module links against requester_value and holds the requester until it is
    // unloaded itself.
    EXPECT_EQ(linux24::rmmod("requester").error, -EBUSY);
    EXPECT_TRUE(linux24::rmmod("requested"));
    EXPECT_TRUE(linux24::rmmod("requester"));
}

TEST_F(Modules, WhatAnUnloadedModuleLeftBehindIsDroppedAndReported)
{
    ASSERT_TRUE(linux24::insmod(module("leaky")));
    ASSERT_TRUE(linux24::rmmod("leaky"));
    // The unload itself succeeds; what the module left is dropped and recorded as two faults,
    // timer first.
    EXPECT_EQ(linux24::faults(), (std::vector<std::string>{"leaky left a pending timer",
                                                           "leaky left an interrupt handler"}));
    linux24::run_for(1000); // the timer would have run in unmapped code
    // The handler's code went with the module, so this interrupt must no longer reach it.
    linux24::raise_irq(7);
    // TearDown expects an empty list, and these faults were intended.
    linux24::clear_faults();
}

TEST_F(Modules, RequestModuleAndModprobeRemoveByName)
{
    int rc = -1;
    linux24::call_in_kernel([&] { rc = request_module("provider"); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(linux24::module_loaded("provider"));
    linux24::call_in_kernel([&] { rc = request_module("provider"); });
    EXPECT_EQ(rc, 0) << "a loaded module counts as loaded";
    linux24::call_in_kernel([&] { rc = request_module("nosuchmodule"); });
    EXPECT_NE(rc, 0);
    // A name that contains a path is refused as invalid, even though it would lead to an existing
    // module file.
    linux24::call_in_kernel([&] { rc = request_module("../modules/provider"); });
    EXPECT_EQ(rc, -EINVAL);

    // argv holds pointers to non-const char, so the strings are writable arrays rather than
    // literals.
    static char path[] = "/sbin/modprobe";
    static char dash_r[] = "-r";
    static char name[] = "provider";
    char *argv[] = {path, dash_r, name, nullptr};
    char *envp[] = {nullptr};
    linux24::call_in_kernel([&] {
        rc = call_usermodehelper(path, argv, envp);
        // Asynchronous: the module is still there when the call returns.
        EXPECT_TRUE(linux24::module_loaded("provider"));
    });
    // Zero means that the helper was started, not that the module is gone; the removal happens
    // while run_until_idle runs.
    EXPECT_EQ(rc, 0);
    linux24::run_until_idle();
    EXPECT_FALSE(linux24::module_loaded("provider"));

    static char other[] = "/bin/sh";
    char *argv2[] = {other, nullptr};
    linux24::call_in_kernel([&] { rc = call_usermodehelper(other, argv2, envp); });
    // modprobe is handled by the layer; this other path is answered as a missing file.
    EXPECT_EQ(rc, -ENOENT);
}

} // namespace

namespace
{

// Needs no module directory, since its tests pass full paths to insmod.
class ArrayModules : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot();
        linux24::clear_kernel_log();
    }
    void TearDown() override { linux24::shutdown(); }
    // Returns the first log entry that begins with "arrays:", or an empty string if init_module
    // did not run. The log must be cleared between loads, or the line of an earlier case would be
    // found.
    std::string line()
    {
        for (const auto &e : linux24::kernel_log())
            if (e.text.rfind("arrays:", 0) == 0)
                return e.text;
        return "";
    }
};

TEST_F(ArrayModules, ArrayParametersFillTheirFirstSlots)
{
    // One index/port/id group per slot. A long has 32 bits here, so a port of -1 prints as
    // ffffffff, and an id that was not set prints as a dash.
    const std::string defaults =
        " 0/ffff/- -1/ffffffff/- -1/ffffffff/- -1/ffffffff/- -1/ffffffff/- "
        "-1/ffffffff/- -1/ffffffff/- -1/ffffffff/-\n";
    // Values fill the slots from the first on, and an empty place keeps the default:
    // "0x240,,0x260" sets slots 0 and 2 and leaves slot 1 at -1. A refused list expects an empty
    // line, because init_module must not run.
    struct Case {
        std::vector<std::string> params;
        int error;
        std::string line;
    } cases[] = {
        {{"snd_index=0"}, 0, "arrays:" + defaults},
        {{"snd_index=0", "snd_port=0x240,,0x260", "snd_id=first,second"},
         0,
         "arrays: 0/240/first -1/ffffffff/second -1/260/- -1/ffffffff/- -1/ffffffff/- "
         "-1/ffffffff/- -1/ffffffff/- -1/ffffffff/-\n"},
        {{"snd_index=0,1,2,3,4,5,6,7,8"}, -EINVAL, ""}, // too many
        {{"snd_index=0,x"}, -EINVAL, ""},               // malformed
        {{"snd_port=0x220,-"}, -EINVAL, ""},
    };
    for (const Case &c : cases) {
        linux24::clear_kernel_log();
        auto r = linux24::insmod(module("arrays"), c.params);
        EXPECT_EQ(r.error, c.error) << r.message;
        EXPECT_EQ(line(), c.line) << "init_module runs only with every value taken";
        // The next case loads the same module, which would be refused while this one is still in.
        if (r)
            linux24::rmmod("arrays");
    }
    // The host reads a loaded module's parameters where the module keeps them.
    ASSERT_TRUE(linux24::insmod(module("arrays"), {"snd_port=0x240,,0x260"}));
    // This points into the module's own array, so it must not be used after the rmmod below.
    auto *port = static_cast<const long *>(linux24::module_parameter("arrays", "snd_port"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port[0], 0x240);
    EXPECT_EQ(port[1], -1);
    EXPECT_EQ(port[2], 0x260);
    EXPECT_NE(linux24::module_parameter("arrays", "snd_id"), nullptr);
    EXPECT_EQ(linux24::module_parameter("arrays", "no_such"), nullptr);
    EXPECT_EQ(linux24::module_parameter("no_such", "snd_port"), nullptr);
    linux24::rmmod("arrays");
    // Once the module is gone the lookup finds nothing, the same answer as for an unknown module
    // or parameter.
    EXPECT_EQ(linux24::module_parameter("arrays", "snd_port"), nullptr);
}

TEST_F(ArrayModules, ModuleToolsReadTheInformationAndTheDeviceTable)
{
    // The information comes from the file alone; the module is never loaded in this test.
    linux24::ModuleFileInfo info = linux24::read_module_info(module("arrays"));
    ASSERT_EQ(info.error, "");
    auto has = [&](const std::string &t) {
        return std::find(info.texts.begin(), info.texts.end(), t) != info.texts.end();
    };
    EXPECT_TRUE(has("parm_snd_index=1-8i"));
    EXPECT_TRUE(has("parm_snd_port=1-8l"));
    EXPECT_TRUE(has("parm_snd_id=1-8s"));
    EXPECT_TRUE(has("parm_desc_snd_index=Index value for the test card."));
    EXPECT_TRUE(has("info_parm_snd_index=enable:(snd_enable),allows:{{0,7}},unique"));
    EXPECT_TRUE(has("kernel_version=2.4.18-5mrvsmp"));
    ASSERT_EQ(info.tables.size(), 1u);
    EXPECT_EQ(info.tables[0].type, "isapnp");
    // 4 bytes of driver_data, 2 + 2 for vendor and function, and 8 devices of 4 bytes each make
    // 40.
    EXPECT_EQ(info.tables[0].record_size, 40u);
    // The table has two entries, but the all-zero one just ends it and is not reported.
    ASSERT_EQ(info.tables[0].records.size(), 1u);
    const auto &r = info.tables[0].records[0];
    // Records are raw little-endian bytes. The vendor follows the 4-byte driver_data at offset 4
    // and the function sits at 6; devs[0] takes bytes 8 to 11, so devs[1] begins at 12.
    EXPECT_EQ(r[4] | (r[5] << 8), 0xE24A);
    EXPECT_EQ(r[6] | (r[7] << 8), 0x8816);
    EXPECT_EQ(r[12] | (r[13] << 8), 0x0003) << "the second logical device's vendor code";
    EXPECT_EQ(r[14] | (r[15] << 8), 0x0100);
}

TEST_F(ArrayModules, PortRegionsAndDmaChannelsHaveOneOwner)
{
    linux24::call_in_kernel([] {
        EXPECT_NE(request_region(0x220, 16, "sb16"), nullptr);
        // 16 ports from 0x220 end at 0x22f, so this single port collides, while 0x230 is the first
        // one free.
        EXPECT_EQ(request_region(0x22f, 1, "other"), nullptr) << "overlaps";
        EXPECT_EQ(check_region(0x230, 16), 0);
        EXPECT_NE(request_region(0x230, 16, "next"), nullptr);
        EXPECT_EQ(request_dma(1, "sb16"), 0);
        EXPECT_EQ(request_dma(1, "other"), -EBUSY);
        // Channel 4 cannot be claimed, and 8 lies past the last channel, 7; both count as invalid
        // rather than busy.
        EXPECT_EQ(request_dma(4, "cascade"), -EINVAL);
        EXPECT_EQ(request_dma(8, "none"), -EINVAL);
    });
    // The whole list is compared, so the refused requests must have left no entry.
    EXPECT_EQ(linux24::claimed_resources(),
              (std::vector<std::string>{"io 0220-022f sb16", "io 0230-023f next", "dma 1 sb16"}));
    linux24::call_in_kernel([] {
        release_region(0x220, 16);
        release_region(0x230, 16);
        free_dma(1);
        // The port refused above can be claimed once the region around it is released.
        EXPECT_NE(request_region(0x22f, 1, "other"), nullptr);
        release_region(0x22f, 1);
    });
    EXPECT_TRUE(linux24::claimed_resources().empty());
}

// The inter-module registry: a pointer one module publishes reaches another
// (here the test, in process context), holds its owner loaded while in use,
// and a module that would leave without withdrawing it is reported.
TEST_F(Modules, InterModulePointersHoldTheirOwnerWhileInUse)
{
    // The registry passes an untyped pointer, so this layout must match the struct in the
    // publisher module.
    struct Table {
        int (*twice)(int);
    };
    const Table *table = nullptr;
    // Not loaded yet: the request loads the module that publishes it.
    linux24::call_in_kernel([&] {
        EXPECT_EQ(inter_module_get("publisher-table"), nullptr);
        table =
            static_cast<const Table *>(inter_module_get_request("publisher-table", "publisher"));
    });
    ASSERT_NE(table, nullptr);
    // This runs code inside the module, which is allowed while the count taken by
    // inter_module_get_request is held.
    EXPECT_EQ(table->twice(21), 42);
    EXPECT_EQ(linux24::module_use_count("publisher"), 1);
    EXPECT_EQ(linux24::rmmod("publisher").error, -EBUSY) << "the pointer is in use";
    // Gives back the one use taken above; without it the module could not be unloaded.
    linux24::call_in_kernel([] { inter_module_put("publisher-table"); });
    EXPECT_EQ(linux24::module_use_count("publisher"), 0);
    ASSERT_TRUE(linux24::rmmod("publisher"));
    // The publisher was loaded without keep=1, so its cleanup withdrew the entry and the name is
    // free again.
    linux24::call_in_kernel([] { EXPECT_EQ(inter_module_get("publisher-table"), nullptr); });
    EXPECT_TRUE(linux24::faults().empty());

    // A second registration under the name, and a module that leaves its
    // entry behind, are misuse the layer reports.
    ASSERT_TRUE(linux24::insmod(module("publisher"), {"keep=1"}));
    // The name is already taken by the loaded module, so this attempt is logged and recorded as
    // the first of the two faults.
    linux24::call_in_kernel([] { inter_module_register("publisher-table", nullptr, "x"); });
    EXPECT_TRUE(
        linux24::log_contains("inter_module_register: duplicate im_name 'publisher-table'"));
    ASSERT_TRUE(linux24::rmmod("publisher"));
    const std::vector<std::string> faults = linux24::faults();
    ASSERT_EQ(faults.size(), 2u);
    // With keep=1 the cleanup skips the withdrawal, which adds the second fault at unload.
    EXPECT_EQ(faults[1], "publisher left the inter-module entry 'publisher-table'");
    // The leftover entry was removed as well, so nobody can get a pointer into the unloaded
    // module.
    linux24::call_in_kernel([] { EXPECT_EQ(inter_module_get("publisher-table"), nullptr); });
    linux24::clear_faults();
}

} // namespace
