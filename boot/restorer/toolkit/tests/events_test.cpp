// Events, routing, focus and timers of the toolkit core.
#include "test_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Every delivery to a recording view is appended here as name, code and kind, so one comparison
// checks receivers and order together. Tests act on a small view tree, empty the event queue with
// pending() where posted events matter, and clear the journal before the step they examine.
std::vector<std::string> journal;

// Journals each event before deciding on it. A nonzero take is returned at once, without the base
// class; with 0 the event goes on to TView.
struct Recorder : TView {
    std::string name;
    int take = 0; // what HandleEvent answers
    int shape = 0;
    Recorder(std::string n, int16_t w = 5, int16_t h = 2) : TView(w, h), name(std::move(n)) {}
    void Draw() override {}
    int HandleEvent(TEvent &e) override
    {
        journal.push_back(name + " " + std::to_string(e.code) + "/" + std::to_string(e.kind));
        return take ? take : TView::HandleEvent(e);
    }
    int MouseEvent(TMouseRecord &r) override
    {
        journal.push_back(name + " mouse " + std::to_string(r.kind) + " " + std::to_string(r.x) +
                          "," + std::to_string(r.y));
        return shape;
    }
};

struct RecordingGroup : TGroup {
    std::string name;
    RecordingGroup(std::string n) : TGroup(40, 10), name(std::move(n)) {}
    int HandleEvent(TEvent &e) override
    {
        // Events of kindDown pass through unrecorded, except cmInserted, so the expected lists
        // stay short; routing itself is unchanged.
        if (e.kind != kindDown || e.code == cmInserted)
            journal.push_back(name + " " + std::to_string(e.code) + "/" + std::to_string(e.kind));
        return TGroup::HandleEvent(e);
    }
};

struct Events : ::testing::Test {
    TestScreen *screen = nullptr;
    TApplication *app = nullptr;
    void SetUp() override
    {
        boot_machine();
        screen = new TestScreen;
        // The screen is handed over to the application; deleting the application is all the
        // clean-up a test does for it.
        app = new TApplication(screen);
        journal.clear();
    }
    void TearDown() override
    {
        delete app;
        dos::machine::halt();
    }
    void pending()
    {
        while (app->queue) {
            TEvent *e = app->queue;
            // Unlinked before the handler runs, so a handler may post or drop events without
            // meeting the one in hand.
            app->queue = e->next;
            e->target->HandleEvent(*e);
            delete e;
        }
    }
};

TEST_F(Events, InsertNotifiesAndFocusMovesAlongTheChainOnly)
{
    auto *g = new RecordingGroup("g");
    app->Insert(g, 0, 0, nullptr);
    pending();
    journal.clear();
    auto *a = new Recorder("a"), *b = new Recorder("b");
    g->Insert(a, 0, 0, nullptr);
    // Insertion is announced at once, before the queue is touched; the 32005 that follows was
    // posted and needs pending().
    EXPECT_EQ(journal, (std::vector<std::string>{"g 32006/4", "a 32006/4"}));
    journal.clear();
    pending(); // 32005 posted to g: no current child
    EXPECT_EQ(journal, (std::vector<std::string>{"g 32005/0"}));

    g->Insert(b, 10, 0, nullptr);
    // Takes g out of the focus chain, so that changing its current child concerns nobody yet.
    app->SetCurrent(nullptr);
    journal.clear();
    g->SetCurrent(a); // g is not in the focus chain: no notices
    EXPECT_EQ(journal, std::vector<std::string>{});
    app->SetCurrent(g);
    journal.clear();
    g->SetCurrent(b);
    // The view that loses the focus hears of it before the one that gains it.
    EXPECT_EQ(journal, (std::vector<std::string>{"a 32004/2", "b 32003/2"}));
    EXPECT_TRUE(IsFocused(b));
    EXPECT_FALSE(IsFocused(a));

    // A disabled child cannot become current; disabling the current one
    // clears it and posts the change.
    journal.clear();
    Disable(b);
    EXPECT_EQ(g->current, nullptr);
    g->SetCurrent(b);
    EXPECT_EQ(g->current, nullptr);
    pending();
    // Searched for rather than compared whole, since other notices may stand around it.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b 32008/0"), journal.end());

    journal.clear();
    // A negative height is held at 0, and the notice comes without passing through the queue.
    a->Resize(7, -3);
    EXPECT_EQ(a->width, 7);
    EXPECT_EQ(a->height, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 32009/0"}));
}

TEST_F(Events, BroadcastsSkipDisabledChildrenForKindThreeOnly)
{
    auto *g = new RecordingGroup("g");
    app->Insert(g, 0, 0, nullptr);
    auto *a = new Recorder("a"), *b = new Recorder("b");
    // Inserted first, b ends up behind a: a new child goes to the front of the list, which is also
    // the order of the broadcasts below.
    g->Insert(b, 0, 0, nullptr);
    g->Insert(a, 0, 0, nullptr);
    Disable(a);
    journal.clear();
    SendMessage(app, 32100, kindEnabledChildren, g);
    SendMessage(app, 32101, kindAllChildren, g);
    EXPECT_EQ(journal, (std::vector<std::string>{"g 32100/3", "b 32100/3", "g 32101/4", "a 32101/4",
                                                 "b 32101/4"}));
    // The first child that takes it ends the broadcast.
    a->take = 1;
    journal.clear();
    // The answer of the child that took the event becomes the result of SendMessage.
    EXPECT_EQ(SendMessage(app, 32102, kindAllChildren, g), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"g 32102/4", "a 32102/4"}));
    // Kind 1 climbs the owners.
    journal.clear();
    SendMessage(app, 32103, kindUp, b);
    EXPECT_EQ(journal, (std::vector<std::string>{"b 32103/1", "g 32103/1"}));
}

TEST_F(Events, QueuedEventsOfADestroyedViewAreDropped)
{
    auto *a = new Recorder("a"), *b = new Recorder("b");
    app->Insert(a, 0, 0, nullptr);
    app->Insert(b, 0, 0, nullptr);
    pending();
    journal.clear();
    PostMessage(app, 32100, kindTarget, a);
    PostMessage(app, 32101, kindTarget, b);
    // With these three posts, a owns the first and the last event in the queue, so removal is
    // tried at both ends while b's event stays.
    PostMessage(app, 32102, kindTarget, a);
    Destroy(a);
    journal.clear();
    pending();
    EXPECT_EQ(journal, (std::vector<std::string>{"b 32101/0"}));
}

TEST_F(Events, TimersOnTheBiosClock)
{
    auto *a = new Recorder("a"), *b = new Recorder("b"), *c = new Recorder("c");
    app->Insert(a, 0, 0, nullptr);
    app->Insert(b, 0, 0, nullptr);
    app->Insert(c, 0, 0, nullptr);
    // With no timer running the answer is the largest 32-bit integer, in effect no limit.
    EXPECT_EQ(TimeToNextTimer(), 0x7FFFFFFF);
    StartViewTimer(a, 110);
    StartViewTimer(b, 220);
    StartViewTimer(c, 220); // equal deadline: after b
    StartViewTimer(a, 330); // active: keeps its place, new deadline
    EXPECT_EQ(tk::timers->view, a);
    EXPECT_EQ(tk::timers->next->view, b);
    EXPECT_EQ(tk::timers->next->next->view, c);
    // The answer follows the head of the list: a is still first, so it is 330 although b is due
    // after 220.
    EXPECT_EQ(TimeToNextTimer(), 330);
    dos::machine::advance(330);
    // An overdue timer gives 1 here, not 0 or a negative time.
    EXPECT_EQ(TimeToNextTimer(), 1);

    // Just after midnight a deadline set before it is a little overdue.
    dos::machine::set_ticks(1573040 - 2);
    TTimer t;
    t.view = nullptr;
    TimerStart(t, 55);
    dos::machine::advance(165);
    EXPECT_EQ(dos::peekb(0x40, 0x70), 1);
    EXPECT_EQ(TimerLeft(t), 110); // two ticks after the deadline

    // ProcessPending hands out one timer per call.
    StopViewTimer(a);
    StopViewTimer(b);
    StopViewTimer(c);
    StartViewTimer(a, 55);
    StartViewTimer(b, 55);
    dos::machine::advance(110);
    // Clears away earlier events, so the journal shows only what the two calls deliver.
    pending();
    journal.clear();
    ProcessPending(app);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 32001/0"}));
    ProcessPending(app);
    EXPECT_EQ(journal, (std::vector<std::string>{"a 32001/0", "b 32001/0"}));
    Destroy(b); // its timer goes with it
    Destroy(c);
}

TEST_F(Events, KeyWhileAButtonIsHeldReleasesTheCaptureFirst)
{
    auto *a = new Recorder("a", 10, 5);
    a->shape = 102;
    app->Insert(a, 20, 10, nullptr);
    pending();
    // Positions are in hundredths of a cell: 2300,1100 is column 23, row 11, which in a view
    // placed at 20,10 is 3,1.
    screen->script = {{8, 2300, 1100}, {1, 2500, 1200}, {cmKeyInput, 'x', 0}};
    journal.clear();
    PollInput(app, 0);
    EXPECT_EQ(app->capture, a);
    EXPECT_EQ(app->mouse_state, 8);
    PollInput(app, 0);
    PollInput(app, 0);
    // The key arrives with the button still down. The view first gets a release, 16, and then a 4,
    // both at a position far outside it, so a drag ends without a real release.
    EXPECT_EQ(journal, (std::vector<std::string>{"a mouse 8 3,1", "a mouse 1 5,2",
                                                 "a mouse 16 -80,-25", "a mouse 4 -80,-25"}));
    EXPECT_EQ(app->capture, nullptr);
    EXPECT_EQ(app->mouse_state, 4);
    EXPECT_EQ(screen->shapes.back(), 0);
}

TEST(RunLoop, ReturnsAtOnceWithoutPaletteOrSize)
{
    boot_machine();
    auto *app = new TApplication(new TestScreen);
    // A null palette is the first reason to return; the 0 by 0 screen below is the second.
    SetPalette(app, nullptr, 0);
    RunLoop(app); // would wait for input forever otherwise
    delete app;
    auto *empty = new TApplication(new TestScreen(0, 0));
    EXPECT_EQ(empty->width, 0);
    RunLoop(empty);
    delete empty;
    dos::machine::halt();
}

// Every allocation of a whole session may fail: nothing crashes or leaks.
int fail_at = 0, allocations = 0;
bool failing(size_t)
{
    // Refuses just the one allocation whose number is fail_at and grants the others.
    return ++allocations != fail_at;
}

// Touches creation, insertion, timers, posted events, reordering, painting and destruction in one
// go, so that each allocation in them gets its turn to fail.
void session()
{
    auto *screen = new TestScreen;
    TApplication app(screen);
    auto *g = new RecordingGroup("g");
    // A class operator new that answers null skips the constructor and makes the whole expression
    // null, so each new view is tested before use.
    if (g)
        app.Insert(g, 2, 2, nullptr);
    for (int i = 0; i < 3 && g; ++i)
        if (auto *v = new Recorder("v", 8, 3)) {
            g->Insert(v, int16_t(i * 4), int16_t(i), nullptr);
            StartViewTimer(v, 55);
            PostMessage(&app, 32100, kindTarget, v);
        }
    // The group may exist and still be empty if its children could not be created.
    if (g && g->first)
        BringToFront(g, g->first->next ? g->first->next : g->first);
    Redraw(&app);
    dos::machine::advance(110);
    ProcessPending(&app);
    if (g && g->first)
        Destroy(g->first);
    InvalidateView(&app);
    Redraw(&app);
}

TEST(Allocation, AnyFailedAllocationIsSkipped)
{
    boot_machine();
    // Fails the first allocation, then the second, and so on, with a complete session each time.
    for (fail_at = 1;; ++fail_at) {
        allocations = 0;
        tk::SetAllocationHook(failing);
        session();
        tk::SetAllocationHook(nullptr);
        // The session made fewer allocations than fail_at, so none was refused and every one has
        // had its turn.
        if (allocations < fail_at)
            break;
    }
    // Guards against a hook that is never asked: the loop would then end at 1 having proved
    // nothing.
    EXPECT_GT(fail_at, 20);
    dos::machine::halt();
}

} // namespace
