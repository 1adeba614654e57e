// Load states of the optional modules, against pump and fax adapters of
// this test that choose what each load and unload answers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/country/optmod.h"

namespace
{

// The adapters called, in order; a refused request must leave no entry here.
std::vector<std::string> calls;
int load_answer = 1;   // what every loader answers
int unload_answer = 0; // what every unloader answers (0: gone)
// Runs inside a load adapter, while the entry is busy, so a test can change the registration in
// the middle of a load.
std::function<void()> during_load;
// Float sections now open: FloatPrefix raises it and FloatSuffix lowers it. The next variable
// keeps the depth seen by the last adapter, with -1 for no call yet.
int float_depth = 0;
int float_depth_in_adapter = -1;

// Common body of the fake loaders and unloaders: records the call and the float depth, then gives
// the answer chosen by the test. The hook runs only for names that begin with "load"; rfind from
// position 0 is a prefix test, so "unload fax" does not match.
int adapter(const char *what, int answer)
{
    calls.push_back(what);
    float_depth_in_adapter = float_depth;
    if (during_load && std::string(what).rfind("load", 0) == 0)
        during_load();
    return answer;
}

} // namespace

extern "C" {
// These definitions have C linkage and the names the load-state code calls, so the linker binds
// that code to them and no real module is touched.
int LoadFaxDriver(void)
{
    return adapter("load fax", load_answer);
}
int MakeSureFaxDriverUnloaded(void)
{
    return adapter("unload fax", unload_answer);
}
int LoadK56(void)
{
    return adapter("load k56", load_answer);
}
int MakeSureK56Unloaded(void)
{
    return adapter("unload k56", unload_answer);
}
int LoadV90(void)
{
    return adapter("load v90", load_answer);
}
int MakeSureV90Unloaded(void)
{
    return adapter("unload v90", unload_answer);
}
int LoadTest(void)
{
    return adapter("load test", load_answer);
}
int MakeSureTestUnloaded(void)
{
    return adapter("unload test", unload_answer);
}
unsigned int FloatPrefix(void *)
{
    // Raises the depth, then answers 8, a token that FloatSuffix expects to get back unchanged.
    return ++float_depth, 8;
}
void FloatSuffix(unsigned int token, void *)
{
    EXPECT_EQ(token, 8u);
    --float_depth;
}
}

namespace
{

using Calls = std::vector<std::string>;

// Resets the load states and the answers before each test. The float depth is not reset but must
// be 0 at the end, so a section left open fails the test that caused it.
class LoadStates : public testing::Test
{
  protected:
    void SetUp() override
    {
        InitDriverLoadStates();
        calls.clear();
        load_answer = 1;
        unload_answer = 0;
        during_load = nullptr;
        float_depth_in_adapter = -1;
    }
    void TearDown() override { EXPECT_EQ(float_depth, 0); }
    static int state(int index) { return aDriverLoadInfos[index].state; }
    // Sets the state directly, for entries that start as DRIVER_NONE and would otherwise refuse to
    // load.
    static void make_loadable(int index) { aDriverLoadInfos[index].state = DRIVER_NOT_LOADED; }
};

// Only 7 (fax) and 15 (V.90) may be loaded from the start, and only 15 is marked for preloading.
TEST_F(LoadStates, StartStates)
{
    for (int i = 0; i < DRIVER_LOAD_INFOS; ++i) {
        EXPECT_EQ(state(i), (i == 7 || i == 15) ? DRIVER_NOT_LOADED : DRIVER_NONE) << i;
        EXPECT_EQ(aDriverLoadInfos[i].preload, i == 15 ? 1 : 0) << i;
    }
}

TEST_F(LoadStates, EachIndexHasItsAdapterInsideAFloatSection)
{
    for (int index : {7, 12, 15, 17})
        make_loadable(index);
    for (int index : {7, 12, 15, 17}) {
        EXPECT_EQ(LoadSpecificDriver(index), 1) << index;
        // Read between the load and the unload, so this is the depth the load adapter saw: exactly
        // one section open.
        EXPECT_EQ(float_depth_in_adapter, 1) << index;
        EXPECT_EQ(UnloadSpecificDriver(index), 1) << index;
    }
    EXPECT_EQ(calls, (Calls{"load fax", "unload fax", "load k56", "unload k56", "load v90",
                            "unload v90", "load test", "unload test"}));
}

// The hook registers a need while the load is running. That turns busy into wanted, and the end of
// the load must turn wanted into needed; writing plain loaded there would lose the request and let
// the module be unloaded in use.
TEST_F(LoadStates, NeededDuringTheLoadEndsNeeded)
{
    int seen = -1;
    during_load = [&] {
        seen = state(15);
        EXPECT_EQ(RegisterNecessaryDriver(15), DRIVER_BUSY);
    };
    EXPECT_EQ(LoadSpecificDriver(15), 1);
    EXPECT_EQ(seen, DRIVER_BUSY);
    EXPECT_EQ(state(15), DRIVER_NEEDED);
    // Nothing is unloaded while the entry is needed; after the need is withdrawn, the same call
    // answers 1.
    EXPECT_EQ(UnloadUnnecessaryDrivers(), 0);
    EXPECT_EQ(RegisterUnnecessaryDriver(15), DRIVER_NEEDED);
    EXPECT_EQ(state(15), DRIVER_LOADED);
    EXPECT_EQ(UnloadUnnecessaryDrivers(), 1);
    EXPECT_EQ(state(15), DRIVER_NOT_LOADED);
}

// Withdrawing a need during the load moves busy straight to loaded, and the end of the load must
// leave it so.
TEST_F(LoadStates, UnneededDuringTheLoadEndsLoaded)
{
    during_load = [] { EXPECT_EQ(RegisterUnnecessaryDriver(7), DRIVER_BUSY); };
    EXPECT_EQ(LoadSpecificDriver(7), 1);
    EXPECT_EQ(state(7), DRIVER_LOADED);
}

// Wanted is not a state to load from: the need has to be withdrawn first, which gives
// DRIVER_NOT_LOADED again. The adapter is reached twice in all, once for the failed load and once
// for the good one.
TEST_F(LoadStates, FailedLoadCanBeTriedAgain)
{
    load_answer = 0;
    RegisterNecessaryDriver(7);
    EXPECT_EQ(state(7), DRIVER_WANTED);
    EXPECT_EQ(LoadSpecificDriver(7), 0); // only state 1 loads
    EXPECT_TRUE(calls.empty());
    RegisterUnnecessaryDriver(7);
    EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
    EXPECT_EQ(LoadSpecificDriver(7), 0);
    EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
    load_answer = 1;
    EXPECT_EQ(ScheduleDriverLoading(7), 1);
    EXPECT_EQ(state(7), DRIVER_LOADED);
    EXPECT_EQ(LoadSpecificDriver(7), 0); // loaded already: nothing asked
    EXPECT_EQ(calls, (Calls{"load fax", "load fax"}));
}

// A nonzero answer from the unloader means the module is still there, so the entry stays needed.
// DRIVER_UNLOAD_ALL then removes it in spite of the need; it answers 0 even so, hence the check of
// the state.
TEST_F(LoadStates, FailedUnloadKeepsTheState)
{
    LoadSpecificDriver(7);
    RegisterNecessaryDriver(7);
    unload_answer = -1;
    EXPECT_EQ(UnloadSpecificDriver(7), 0);
    EXPECT_EQ(state(7), DRIVER_NEEDED);
    unload_answer = 0;
    EXPECT_EQ(ScheduleDriverUnloading(DRIVER_UNLOAD_ALL), 0);
    EXPECT_EQ(state(7), DRIVER_NOT_LOADED);
    EXPECT_EQ(calls, (Calls{"load fax", "unload fax", "unload fax"}));
}

// For each start state, the table gives the state after registering a need and after withdrawing
// one. Both calls answer the state before the change, so it is set anew between them. Busy is the
// special row: it becomes wanted or loaded, which tells the running load how to end.
TEST_F(LoadStates, RegisterTransitions)
{
    struct Case {
        int from;
        int necessary_to;
        int unnecessary_to;
    } cases[] = {
        {DRIVER_NONE, DRIVER_NONE, DRIVER_NONE},
        {DRIVER_NOT_LOADED, DRIVER_WANTED, DRIVER_NOT_LOADED},
        {DRIVER_LOADED, DRIVER_NEEDED, DRIVER_LOADED},
        {DRIVER_NEEDED, DRIVER_NEEDED, DRIVER_LOADED},
        {DRIVER_BUSY, DRIVER_WANTED, DRIVER_LOADED},
        {DRIVER_WANTED, DRIVER_WANTED, DRIVER_NOT_LOADED},
    };
    for (const Case &c : cases) {
        aDriverLoadInfos[3].state = c.from;
        EXPECT_EQ(RegisterNecessaryDriver(3), c.from);
        EXPECT_EQ(state(3), c.necessary_to) << c.from;
        aDriverLoadInfos[3].state = c.from;
        EXPECT_EQ(RegisterUnnecessaryDriver(3), c.from);
        EXPECT_EQ(state(3), c.unnecessary_to) << c.from;
    }
}

TEST_F(LoadStates, PreloadAndIndicesOutsideTheTable)
{
    // Preloading takes only the entries marked for it, here just 15, and answers 0 although the
    // load worked.
    EXPECT_EQ(ScheduleDriverLoading(DRIVER_PRELOAD), 0);
    EXPECT_EQ(calls, Calls{"load v90"});
    EXPECT_EQ(state(15), DRIVER_LOADED);

    // 3 is inside the table but in state DRIVER_NONE, the others are outside it; all must be
    // refused without reaching an adapter.
    for (int index : {-1, 3, 19, 999, 1002}) {
        EXPECT_EQ(LoadSpecificDriver(index), 0) << index;
        EXPECT_EQ(UnloadSpecificDriver(index), 0) << index;
        EXPECT_EQ(ScheduleDriverLoading(index), 0) << index;
        EXPECT_EQ(ScheduleDriverUnloading(index), 0) << index;
    }
    for (int index : {-1, 19, 999}) {
        EXPECT_EQ(RegisterNecessaryDriver(index), DRIVER_NONE) << index;
        EXPECT_EQ(RegisterUnnecessaryDriver(index), DRIVER_NONE) << index;
    }
    // An index without an adapter that is marked loadable loads nothing.
    make_loadable(3);
    EXPECT_EQ(LoadSpecificDriver(3), 0);
    EXPECT_EQ(state(3), DRIVER_NOT_LOADED);
    EXPECT_EQ(calls, Calls{"load v90"});
}

} // namespace
