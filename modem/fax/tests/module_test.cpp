// The module file as the core loads it: cvfax.o against the fake core
// module (and, for its imports, against the real cvmdm.o).
#include "fax_module.h"
#include "lowspeed/float_section.h"
#include "tests/fake_core/fake_core.h"

#include "linux24/testing.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Loads the fake core before each test, because the fax module's imports resolve against it. Tests
// call load() themselves, so they can first change the state that init_module will meet.
class FaxModuleTest : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        ASSERT_TRUE(linux24::insmod(FAKE_CORE_PATH)) << "fake core";
        // The symbol is a variable, not a function: core points at the state inside the loaded
        // module, so writes here steer its services.
        core = linux24::module_function<FakeCoreState>("fake_cvmdm", "fake_core_state");
        ASSERT_NE(core, nullptr);
    }
    void load()
    {
        const linux24::LoadResult r = linux24::insmod(CVFAX_PATH);
        ASSERT_TRUE(r) << r.message;
        ASSERT_NE(core->table, nullptr);
    }
    int use_count() { return linux24::module_use_count("cvfax"); }

    // A null previous asks for a new record; a held engine is set up again in place. No float
    // section is needed around the call, as the module's create opens its own.
    FaxClass1Engine *create(FaxClass1Engine *previous = nullptr)
    {
        FaxClass1Engine *e = nullptr;
        const FaxClass1Config config = {2, 50};
        linux24::testing::in_kernel(
            [&] { e = core->table->QRBFAX_class1_create(previous, &config); });
        return e;
    }
    void destroy(FaxClass1Engine *e)
    {
        int32_t answer = 0;
        // Delete answers 1 for a null engine too, so this helper also serves that case.
        linux24::testing::in_kernel([&] { answer = core->table->QRBFAX_class1_delete(e); });
        EXPECT_EQ(answer, 1);
    }

    FakeCoreState *core = nullptr;
};

TEST_F(FaxModuleTest, LoadingRegistersTheTableInItsOrderAndUnloadingWithdrawsIt)
{
    load();
    const QrbFaxTable *t = core->table;
    EXPECT_EQ(t->QRBFAX_Get_Version(), 256u);
    ASSERT_TRUE(linux24::rmmod("cvfax"));
    // The fake core is still loaded, so core stays readable. A null table shows that the pointer
    // passed at unload matched the registered one.
    EXPECT_EQ(core->table, nullptr);
    EXPECT_EQ(core->unregisterCalls, 1);
}

TEST_F(FaxModuleTest, ASecondTableKeepsTheFirstAndTheLoadFails)
{
    static const QrbFaxTable other = {};
    // Filling the slot by hand makes register_fax return -1, which init_module passes on, so the
    // load is refused.
    core->table = &other;
    EXPECT_FALSE(linux24::insmod(CVFAX_PATH));
    EXPECT_EQ(core->table, &other);
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
    core->table = nullptr;
}

TEST_F(FaxModuleTest, TheUseCountFollowsTheEngineRecords)
{
    load();
    FaxClass1Engine *a = create();
    FaxClass1Engine *b = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each create with a null engine that succeeds adds one to the count.
    EXPECT_EQ(use_count(), 2);
    // Setting up a held engine again takes no new record.
    EXPECT_EQ(create(a), a);
    EXPECT_EQ(use_count(), 2);
    destroy(b);
    EXPECT_EQ(use_count(), 1);
    EXPECT_FALSE(linux24::rmmod("cvfax")) << "an engine is still held";
    // Null returns before the count is touched; otherwise the engine a would lose its hold on the
    // module.
    destroy(nullptr);
    EXPECT_EQ(use_count(), 1);
    destroy(a);
    EXPECT_EQ(use_count(), 0);
    EXPECT_EQ(core->allocations, core->frees);
    EXPECT_TRUE(linux24::rmmod("cvfax"));
}

TEST_F(FaxModuleTest, AFailedCreateAnswersNullAndLeavesTheCount)
{
    load();
    // The first allocation already fails, so create returns null and skips the increment. A count
    // raised here would have no engine whose deletion could lower it, and the final rmmod would be
    // refused.
    core->failAfter = 0;
    EXPECT_EQ(create(), nullptr);
    EXPECT_EQ(use_count(), 0);
    core->failAfter = -1;
    EXPECT_EQ(core->allocations, core->frees);
    EXPECT_TRUE(linux24::rmmod("cvfax"));
}

// Fixed answers for three level queries and 0 for any other; the remaining two arguments are
// ignored.
int32_t usa_levels(int32_t query, int32_t, int32_t)
{
    switch (query) {
    case FAX_QUERY_CARRIER_RX_THRESHOLD:
        return 43;
    case FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD:
        return 53;
    case FAX_QUERY_TX_LEVEL:
        return 10;
    }
    return 0;
}

TEST_F(FaxModuleTest, CommandAndProgressRunInTheCoresFloatSection)
{
    load();
    EXPECT_EQ(core->table->QRBFAX_RegisterUniversalCallback(usa_levels), 0);
    FaxClass1Engine *e = create();
    ASSERT_NE(e, nullptr);
    int16_t rx[FAX_CLASS1_BLOCK_SAMPLES] = {}, tx[FAX_CLASS1_BLOCK_SAMPLES];
    // Nonzero filling, like the 99 in rxByteCount below, proves that progress really writes its
    // outputs: the silence and zero count checked later cannot be leftovers.
    std::fill(std::begin(tx), std::end(tx), int16_t{123});
    uint8_t rxBytes[FAX_CLASS1_RX_BYTES_CAPACITY], txBytes[16] = {};
    uint32_t rxCount = FAX_CLASS1_BLOCK_SAMPLES, txCount = FAX_CLASS1_BLOCK_SAMPLES;
    uint32_t rxByteCount = 99, txByteCount = 0;
    int32_t command = 0, result = -1;
    linux24::testing::in_kernel([&] {
        unsigned char area[FLOAT_SAVE_AREA_SIZE];
        // Unlike create, the module's command and progress wrappers open no float section, so the
        // caller must hold one around both.
        const unsigned int token = FloatPrefix(area);
        command = core->table->QRBFAX_class1_command(e, FAX_CMD_RH, 3);
        result = core->table->QRBFAX_class1_progress(e, rx, tx, rxBytes, txBytes, &rxCount,
                                                     &txCount, &rxByteCount, &txByteCount);
        FloatSuffix(token, area);
    });
    EXPECT_EQ(command, 1);
    EXPECT_EQ(result, FAX_CLASS1_NO_MESSAGE);
    EXPECT_EQ(rxByteCount, 0u);
    EXPECT_TRUE(std::all_of(std::begin(tx), std::end(tx), [](int16_t s) { return s == 0; }));
    destroy(e);
}

TEST_F(FaxModuleTest, TheModuleImportsTheFourCoreNamesAndTheKernelsOnly)
{
    // With no provider given, each unresolved import is reported as "needs" and its name; sorting
    // makes the comparison independent of their order in the file. A new core import in the module
    // must be added to this list and to the fake core.
    std::vector<std::string> needs = linux24::check_module_file(CVFAX_PATH);
    std::sort(needs.begin(), needs.end());
    EXPECT_EQ(needs, (std::vector<std::string>{"needs register_fax", "needs sysdep_free",
                                               "needs sysdep_malloc", "needs unregister_fax"}));
    EXPECT_TRUE(linux24::check_module_file(CVFAX_PATH, {FAKE_CORE_PATH}).empty());
}

TEST_F(FaxModuleTest, TheImportsResolveAgainstTheRealCore)
{
    const std::vector<std::string> exports = linux24::module_exports(CVMDM_PATH);
    // Without this export the check below could only fail, so the test is skipped instead.
    if (std::find(exports.begin(), exports.end(), "register_fax") == exports.end())
        GTEST_SKIP() << "cvmdm.o exports no register_fax yet";
    const std::vector<std::string> needs = linux24::check_module_file(CVFAX_PATH, {CVMDM_PATH});
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(needs.empty()) << needs.front();
}

} // namespace
