// Load states of the optional modules over the module loader of this test,
// and the deferred events.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/events.h"
#include "controller/optmod.h"
#include "test_kernel.h"

namespace {

using Names = std::vector<std::string>;

// Checks the load state kept for each optional module, and the deferred event scheduler, against a
// scripted module loader and task queue. The module tests put names in the loader's folder, call
// the load, register and unload functions by index, then compare the resulting state with the
// requests the loader recorded. The event tests schedule work, run the queue by hand and compare
// what the handlers recorded. Both fixtures reset the scripted kernel first, since its switches
// and records are shared by the tests.
class OptionalModules : public testing::Test {
 protected:
  void SetUp() override {
    test_kernel::reset();
    InitDriverLoadStates();
  }
  void TearDown() override {
    // Leave the stand-in loaders with nothing loaded for the next test.
    test_kernel::reset();
    UnloadAllLoadedDrivers();
  }
  // Indexes the table directly, so the index must lie inside it; out-of-range values are tested
  // through return values alone.
  static int state(int index) { return aDriverLoadInfos[index].state; }
};

TEST_F(OptionalModules, StartStates) {
  for (int i = 0; i < DRIVER_LOAD_INFOS; ++i) {
    const int want_state = (i == 7 || i == 15) ? DRIVER_NOT_LOADED : DRIVER_NONE;
    EXPECT_EQ(state(i), want_state) << i;
    EXPECT_EQ(aDriverLoadInfos[i].preload, i == 15 ? 1 : 0) << i;
  }
}

TEST_F(OptionalModules, FaxModuleLoadedByNameAndRemovedWhenUnneeded) {
  test_kernel::module_folder().insert("cvfax");
  EXPECT_EQ(LoadSpecificDriver(7), 1);
  EXPECT_EQ(test_kernel::requested(), Names{"cvfax"});
  EXPECT_EQ(state(7), DRIVER_LOADED);

  // The register calls return the state from before the change: here DRIVER_LOADED comes back
  // while the entry moves on to DRIVER_NEEDED.
  EXPECT_EQ(RegisterNecessaryDriver(7), DRIVER_LOADED);
  EXPECT_EQ(state(7), DRIVER_NEEDED);
  EXPECT_EQ(UnloadUnnecessaryDrivers(), 0);  // still needed
  EXPECT_TRUE(test_kernel::removed().empty());

  EXPECT_EQ(RegisterUnnecessaryDriver(7), DRIVER_NEEDED);
  EXPECT_EQ(state(7), DRIVER_LOADED);
  EXPECT_EQ(UnloadUnnecessaryDrivers(), 1);
  EXPECT_EQ(test_kernel::removed(), Names{"cvfax"});
  EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
}

TEST_F(OptionalModules, NeededWhileLoadingEndsNeeded) {
  test_kernel::module_folder().insert("cvfax");
  int seen = -1;
  // The hook runs in the middle of the load, when the module is asked for but not yet there. A
  // need registered at that moment has to be remembered, so that the load ends in DRIVER_NEEDED
  // and not in DRIVER_LOADED.
  test_kernel::on_request() = [&](const std::string &) {
    seen = state(7);
    EXPECT_EQ(RegisterNecessaryDriver(7), DRIVER_BUSY);
  };
  EXPECT_EQ(LoadSpecificDriver(7), 1);
  EXPECT_EQ(seen, DRIVER_BUSY);
  EXPECT_EQ(state(7), DRIVER_NEEDED);
  EXPECT_EQ(RegisterUnnecessaryDriver(7), DRIVER_NEEDED);
  EXPECT_EQ(UnloadUnnecessaryDrivers(), 1);
  EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
}

TEST_F(OptionalModules, MissingModuleCanBeTriedAgain) {
  EXPECT_EQ(LoadSpecificDriver(7), 0);
  EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
  // Registering a need for a module that is not loaded only marks it as wanted; the loader is not
  // asked again, as the request list below confirms.
  EXPECT_EQ(RegisterNecessaryDriver(7), DRIVER_NOT_LOADED);
  EXPECT_EQ(state(7), DRIVER_WANTED);
  EXPECT_EQ(RegisterUnnecessaryDriver(7), DRIVER_WANTED);
  EXPECT_EQ(state(7), DRIVER_NOT_LOADED);

  test_kernel::module_folder().insert("cvfax");
  EXPECT_EQ(ScheduleDriverLoading(7), 1);
  // Two entries: the first attempt that failed and the one that succeeded. The list records
  // requests, not successes.
  EXPECT_EQ(test_kernel::requested(), (Names{"cvfax", "cvfax"}));
  EXPECT_EQ(state(7), DRIVER_LOADED);
  // Loaded already: nothing more is asked of the kernel.
  EXPECT_EQ(LoadSpecificDriver(7), 0);
  EXPECT_EQ(test_kernel::requested().size(), 2u);
}

TEST_F(OptionalModules, FailedRemovalKeepsTheState) {
  test_kernel::module_folder().insert("cvfax");
  LoadSpecificDriver(7);
  RegisterNecessaryDriver(7);
  test_kernel::fail_remove() = true;
  // Unloading by index is attempted even though the module is marked as needed; that mark holds
  // back only UnloadUnnecessaryDrivers. When the removal fails, the state must stay, because the
  // module is still loaded.
  EXPECT_EQ(UnloadSpecificDriver(7), 0);
  EXPECT_EQ(state(7), DRIVER_NEEDED);
  test_kernel::fail_remove() = false;
  // Unloading all returns 0 although the module goes, unlike unloading one index, which returns 1
  // on success. The outcome is therefore read from the state.
  EXPECT_EQ(ScheduleDriverUnloading(DRIVER_UNLOAD_ALL), 0);
  EXPECT_EQ(test_kernel::removed(), (Names{"cvfax", "cvfax"}));
  EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
}

TEST_F(OptionalModules, TestModuleOnceItsIndexIsLoadable) {
  test_kernel::module_folder().insert("cvtest");
  // The module is in the folder, yet an entry in state DRIVER_NONE is refused before the loader is
  // asked. Setting the state by hand is what makes the index loadable.
  EXPECT_EQ(LoadSpecificDriver(17), 0);  // no loadable module at start
  EXPECT_TRUE(test_kernel::requested().empty());
  aDriverLoadInfos[17].state = DRIVER_NOT_LOADED;
  EXPECT_EQ(LoadSpecificDriver(17), 1);
  EXPECT_EQ(test_kernel::requested(), Names{"cvtest"});
  EXPECT_EQ(ScheduleDriverUnloading(17), 1);
  EXPECT_EQ(test_kernel::removed(), Names{"cvtest"});
}

TEST_F(OptionalModules, PreloadAndIndicesWithoutModules) {
  // Only V.90 is preloaded; the core has no V.90 pump to load yet.
  EXPECT_EQ(ScheduleDriverLoading(DRIVER_PRELOAD), 0);
  EXPECT_EQ(state(15), DRIVER_NOT_LOADED);
  EXPECT_TRUE(test_kernel::requested().empty());

  // Entries without a module and numbers outside the table must be refused alike: no state change,
  // no request to the loader.
  for (int index : {-1, 0, 3, 19, 999, 1002}) {
    EXPECT_EQ(LoadSpecificDriver(index), 0) << index;
    EXPECT_EQ(UnloadSpecificDriver(index), 0) << index;
    EXPECT_EQ(ScheduleDriverLoading(index), 0) << index;
    EXPECT_EQ(ScheduleDriverUnloading(index), 0) << index;
    EXPECT_EQ(RegisterNecessaryDriver(index), DRIVER_NONE) << index;
    EXPECT_EQ(RegisterUnnecessaryDriver(index), DRIVER_NONE) << index;
  }
  EXPECT_EQ(state(0), DRIVER_NONE);
  EXPECT_TRUE(test_kernel::requested().empty());
}

TEST_F(OptionalModules, ModulesByName) {
  test_kernel::module_folder().insert("cvk56");
  const char *handle = LoadDriver("cvk56");
  EXPECT_STREQ(handle, "cvk56");
  // A failed load gives null, and passing null on to UnloadDriver gives -1. Neither that nor the
  // empty name reaches the loader, since the removal list ends with one entry.
  EXPECT_EQ(LoadDriver("cvnone"), nullptr);
  EXPECT_EQ(LoadDriver(nullptr), nullptr);
  EXPECT_EQ(UnloadDriver(nullptr), -1);
  EXPECT_EQ(UnloadDriver(""), -1);
  EXPECT_EQ(UnloadDriver(handle), 0);
  EXPECT_EQ(test_kernel::removed(), Names{"cvk56"});
}

// Shared by the four handlers below, which have no fixture to write to; each adds its label and
// the argument it was given, in the order of the calls.
std::vector<std::pair<std::string, void *>> handled;

}  // namespace

// These handlers stand outside the unnamed namespace so that they have external linkage and the
// scheduler's calls resolve to them.
extern "C" void DataPumpReplacementHandler(void *d) { handled.emplace_back("Datapump Replacement", d); }
extern "C" void Stream_LineStateNotificationHandler(void *d) { handled.emplace_back("LineStateNotification", d); }
extern "C" void ActivateTimerHandler(void *d) { handled.emplace_back("Ring timer", d); }
extern "C" void STRM_CALL_Clear(void *d) { handled.emplace_back("Delete Callprog", d); }

namespace {

class DeferredEvents : public testing::Test {
 protected:
  void SetUp() override {
    test_kernel::reset();
    handled.clear();
  }
  // Starting the scheduler is left to each test, so that one of them can first make task creation
  // fail.
  void TearDown() override { event_scheduler_free(); }
};

TEST_F(DeferredEvents, EachEventRunsItsHandlerLaterWithTheNewestArgument) {
  ASSERT_EQ(event_scheduler_init(), 0);
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(event_schedule(EVENT_LINE_STATE_NOTIFICATION, &a), 1);
  EXPECT_EQ(event_schedule(EVENT_LINE_STATE_NOTIFICATION, &b), 1);
  EXPECT_EQ(event_schedule(EVENT_DATAPUMP_REPLACEMENT, &c), 1);
  EXPECT_EQ(event_schedule(EVENT_RING_TIMER, nullptr), 1);
  EXPECT_EQ(event_schedule(EVENT_DELETE_CALLPROG, nullptr), 1);
  EXPECT_EQ(event_schedule(4, &a), 0);
  EXPECT_TRUE(handled.empty());  // nothing runs in the caller's context
  // Five calls were accepted but four tasks run: the two line state calls share one task. It keeps
  // the place of the first call, ahead of the data pump event, and carries the argument of the
  // second.
  EXPECT_EQ(test_kernel::run_tasks(), 4);
  const std::vector<std::pair<std::string, void *>> want{{"LineStateNotification", &b},
                                                         {"Datapump Replacement", &c},
                                                         {"Ring timer", nullptr},
                                                         {"Delete Callprog", nullptr}};
  EXPECT_EQ(handled, want);
  // Cancelling is also tried with nothing queued, after every task has run.
  event_cancel(1);
  event_cancel_all();
}

TEST_F(DeferredEvents, FailedStartKeepsTheTasksMadeForFreeing) {
  // Task creation fails partway through the start. Events whose task was made before that still
  // work, and the others are refused with 0.
  test_kernel::fail_task_after() = 2;
  EXPECT_EQ(event_scheduler_init(), -1);
  int x = 0;
  EXPECT_EQ(event_schedule(EVENT_LINE_STATE_NOTIFICATION, &x), 1);
  EXPECT_EQ(event_schedule(EVENT_RING_TIMER, &x), 0);  // never made
  EXPECT_EQ(test_kernel::run_tasks(), 1);
  // TearDown frees once more after this, so freeing has to tolerate a second call.
  EXPECT_EQ(event_scheduler_free(), 0);
}

}  // namespace
