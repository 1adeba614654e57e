// Optional modules and deferred events on the kernel layer: modules loaded
// from the module folder by name when their protocol needs them and removed
// through "/sbin/modprobe -r", and events run later on the event thread.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/country/events.h"
#include "controller/country/optmod.h"
#include "country_testutil.h"
#include "stream_fakes.h"

namespace
{

using country_test::KernelTest;
using stream_fakes::line_state_runs;

// Puts the load states back to their start values for each test, on top of the base fixture's
// kernel, which must be set up first because the reset itself runs inside it.
class OptionalModulesOnKernel : public KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        in_kernel([] { InitDriverLoadStates(); });
    }
    static int state(int index) { return aDriverLoadInfos[index].state; }
};

// Follows the fax module through a whole life: loaded, kept while needed, given up, removed, and
// loaded again. Results are carried out of the in_kernel blocks in locals and checked afterwards.
TEST_F(OptionalModulesOnKernel, FaxModuleLoadedWhenNeededAndRemovedWhenNot)
{
    int loaded = 0;
    in_kernel([&] {
        loaded = ScheduleDriverLoading(DRIVER_INDEX_FAX);
        // Registering moves the entry from loaded to needed, and that is what makes the first
        // unload below leave it alone.
        RegisterNecessaryDriver(DRIVER_INDEX_FAX); // a fax connection uses it
    });
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(linux24::module_loaded("cvfax"));
    EXPECT_EQ(log(), ""); // a load that works says nothing
    EXPECT_EQ(state(DRIVER_INDEX_FAX), DRIVER_NEEDED);

    // Starts at -1 so that the expected 0 can only come from the call.
    int unloaded = -1;
    in_kernel([&] { unloaded = ScheduleDriverUnloading(DRIVER_UNLOAD_UNNECESSARY); });
    EXPECT_EQ(unloaded, 0); // still needed
    in_kernel([&] {
        // Back from needed to loaded, the one change that lets the same unload request take the
        // module now.
        RegisterUnnecessaryDriver(DRIVER_INDEX_FAX);
        unloaded = ScheduleDriverUnloading(DRIVER_UNLOAD_UNNECESSARY);
    });
    EXPECT_EQ(unloaded, 1);
    // The table says not loaded as soon as the request is made, while the module itself goes only
    // once the event thread has run. The idle run must therefore come before module_loaded is
    // checked.
    EXPECT_EQ(state(DRIVER_INDEX_FAX), DRIVER_NOT_LOADED);
    linux24::run_until_idle(); // modprobe -r runs on the event thread
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
    EXPECT_EQ(log(), "");

    // And again: the index can be loaded once more.
    in_kernel([&] { loaded = LoadSpecificDriver(DRIVER_INDEX_FAX); });
    EXPECT_EQ(loaded, 1);
    in_kernel([] { UnloadAllLoadedDrivers(); });
    linux24::run_until_idle();
    EXPECT_FALSE(linux24::module_loaded("cvfax"));
}

// Loads one module that is in the folder and one that is not, and checks that the failure is
// answered with 0 and leaves no trace in the state table.
TEST_F(OptionalModulesOnKernel, TestModuleAndAModuleMissingFromTheFolder)
{
    int test_loaded = 0, k56_loaded = -1;
    in_kernel([&] {
        // A load starts only from DRIVER_NOT_LOADED, so both entries are put there by hand first.
        aDriverLoadInfos[DRIVER_INDEX_TEST].state = DRIVER_NOT_LOADED;
        aDriverLoadInfos[DRIVER_INDEX_K56].state = DRIVER_NOT_LOADED;
        test_loaded = LoadSpecificDriver(DRIVER_INDEX_TEST);
        k56_loaded = LoadSpecificDriver(DRIVER_INDEX_K56);
    });
    EXPECT_EQ(test_loaded, 1);
    EXPECT_TRUE(linux24::module_loaded("cvtest"));
    EXPECT_EQ(k56_loaded, 0);
    // A failed load goes back to its starting state, not to an in-between one, so it can be tried
    // again.
    EXPECT_EQ(state(DRIVER_INDEX_K56), DRIVER_NOT_LOADED);
    in_kernel([] { ScheduleDriverUnloading(DRIVER_UNLOAD_ALL); });
    linux24::run_until_idle();
    EXPECT_TRUE(linux24::loaded_modules().empty());
    EXPECT_EQ(state(DRIVER_INDEX_TEST), DRIVER_NOT_LOADED);
}

// Goes below the state table to loading by plain name. A load answers the module's name as its
// handle, or null for a missing module or a null name; an unload answers -1 for a null or empty
// name. The start values differ from the expected answers, so a call that did not run would show.
TEST_F(OptionalModulesOnKernel, ModulesByName)
{
    const char *handle = nullptr, *missing = "x", *null_name = "x";
    int unload_null = 0, unload_empty = 0, unload = -1;
    in_kernel([&] {
        handle = LoadDriver("cvtest");
        missing = LoadDriver("cvnone");
        null_name = LoadDriver(nullptr);
        unload_null = UnloadDriver(nullptr);
        unload_empty = UnloadDriver("");
        unload = UnloadDriver(handle);
    });
    EXPECT_STREQ(handle, "cvtest");
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(null_name, nullptr);
    EXPECT_EQ(unload_null, -1);
    EXPECT_EQ(unload_empty, -1);
    // 0 means the removal was accepted; the module is checked as gone only after the idle run.
    EXPECT_EQ(unload, 0);
    linux24::run_until_idle();
    EXPECT_FALSE(linux24::module_loaded("cvtest"));
}

// The list of runs is a global shared by the tests, so it is emptied first; runs left from an
// earlier test would otherwise be counted here.
class DeferredEvents : public KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        line_state_runs.clear();
    }
};

// Schedules the same event twice before the event thread gets to run. Both calls answer 1, but the
// handler runs once, with the second pointer.
TEST_F(DeferredEvents, RunLaterOnTheEventThreadWithTheNewestArgument)
{
    int started = -1;
    in_kernel([&] { started = event_scheduler_init(); });
    ASSERT_EQ(started, 0);
    int first = 0, second = 0;
    int answers[4] = {};
    in_kernel([&] {
        answers[0] = event_schedule(EVENT_LINE_STATE_NOTIFICATION, &first);
        answers[1] = event_schedule(EVENT_LINE_STATE_NOTIFICATION, &second);
        // 4 is not an event that can be scheduled: the answer is 0 and nothing is queued for it.
        answers[2] = event_schedule(4, &first);
        answers[3] = event_schedule(EVENT_RING_TIMER, nullptr);
        event_cancel(EVENT_RING_TIMER); // cannot withdraw: it still runs
        event_cancel_all();
        EXPECT_TRUE(line_state_runs.empty()); // nothing runs in the caller's context
    });
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(answers[2], 0);
    EXPECT_EQ(answers[3], 1);
    linux24::run_until_idle();
    // Exactly one entry: `first` was replaced, not queued ahead of `second`, and neither cancel
    // call above took the event back.
    EXPECT_EQ(line_state_runs, std::vector<void *>{&second});
    in_kernel([] { event_scheduler_free(); });
}

// A start that fails partway answers -1 but keeps the tasks it had made. The line-state event can
// still be scheduled and run, while the ring timer's answers 0.
TEST_F(DeferredEvents, FailedStartKeepsTheTasksMadeForFreeing)
{
    int started = 0, made = -1, never_made = -1;
    int x = 0;
    linux24::fail_allocations(1, 2); // the third task cannot be made
    in_kernel([&] {
        started = event_scheduler_init();
        made = event_schedule(EVENT_LINE_STATE_NOTIFICATION, &x);
        never_made = event_schedule(EVENT_RING_TIMER, &x);
    });
    linux24::fail_allocations(0);
    EXPECT_EQ(started, -1);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(never_made, 0);
    linux24::run_until_idle();
    EXPECT_EQ(line_state_runs, std::vector<void *>{&x});
    // Freeing has to cope with the incomplete set that the failed start left.
    in_kernel([] { event_scheduler_free(); });
}

} // namespace
