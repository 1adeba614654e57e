// Painting: every cell once per repaint by the topmost view, the group's
// background only where no child lies, the rectangle pool reused, only the
// dirty bounding box flushed.
#include "test_screen.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

std::vector<int> drawn_by; // per cell: who drew it last
std::vector<int> draws;    // per cell: how often
size_t rect_allocations = 0;

void note_draw(int id)
{
    for (TRect *r = tk::clip.region.first; r; r = r->next)
        for (int y = r->y0; y < r->y1; ++y)
            for (int x = r->x0; x < r->x1; ++x) {
                ASSERT_TRUE(x >= 0 && y >= 0 && x < 80 && y < 25) << "drawn off the screen";
                ++draws[size_t(y * 80 + x)];
                drawn_by[size_t(y * 80 + x)] = id;
            }
}

struct CountingView : TView {
    int id;
    CountingView(int i, int16_t w, int16_t h) : TView(w, h), id(i) {}
    void Draw() override
    {
        note_draw(id);
        static uint16_t cells[80 * 25];
        int16_t x, y, w, h;
        ClipExtent(this, x, y, w, h);
        if (w > 0 && h > 0) {
            std::fill(cells, cells + w * h, uint16_t(0x0700 | ('0' + id)));
            PutCells(this, x, y, w, h, cells);
        }
    }
};

struct CountingGroup : TGroup {
    int id;
    CountingGroup(int i, int16_t w, int16_t h) : TGroup(w, h), id(i) {}
    void Draw() override { note_draw(id); }
};

struct Paint : ::testing::Test {
    TestScreen *screen = nullptr;
    TApplication *app = nullptr;
    void SetUp() override
    {
        boot_machine();
        screen = new TestScreen;
        app = new TApplication(screen);
        drawn_by.assign(80 * 25, -1);
        draws.assign(80 * 25, 0);
    }
    void TearDown() override
    {
        delete app;
        tk::SetAllocationHook(nullptr);
        dos::machine::halt();
    }
    void repaint()
    {
        drawn_by.assign(80 * 25, -1);
        draws.assign(80 * 25, 0);
        InvalidateView(app);
        Redraw(app);
    }
};

// Who should own a cell: the first view front to back whose rectangle
// holds it, inside groups likewise; the group where no child does.
struct Placed {
    int id, x, y, w, h;
    std::vector<Placed> children;
};
int owner_of(const std::vector<Placed> &list, int x, int y, int fallback)
{
    for (auto &p : list)
        if (x >= p.x && y >= p.y && x < p.x + p.w && y < p.y + p.h)
            return owner_of(p.children, x - p.x, y - p.y, p.id);
    return fallback;
}

TEST_F(Paint, EachCellOnceByTheTopmostView)
{
    auto *g = new CountingGroup(1, 30, 10);
    auto *a = new CountingView(2, 10, 5);
    auto *b = new CountingView(3, 10, 5);
    auto *hidden = new CountingView(4, 6, 3);
    auto *c = new CountingView(5, 20, 4);
    auto *far = new CountingView(6, 1000, 3);
    auto *left = new CountingView(7, 50, 2);
    auto *none = new CountingView(8, 0, 5);
    g->Insert(hidden, 1, 1, nullptr); // wholly behind a
    g->Insert(b, 5, 2, nullptr);
    g->Insert(a, 0, 0, nullptr);
    app->Insert(g, 5, 5, nullptr);
    app->Insert(c, 20, 12, nullptr); // in front of g, partly
    app->Insert(far, 32000, 0, nullptr);
    app->Insert(left, -40, 20, nullptr);
    app->Insert(none, 3, 3, nullptr);

    struct Hook {
        static bool count(size_t bytes)
        {
            if (bytes == sizeof(TRect))
                ++rect_allocations;
            return true;
        }
    };
    tk::SetAllocationHook(Hook::count);
    repaint();
    std::vector<Placed> layout = {
        {8, 3, 3, 0, 5, {}},
        {7, -40, 20, 50, 2, {}},
        {6, 32000, 0, 1000, 3, {}},
        {5, 20, 12, 20, 4, {}},
        {1, 5, 5, 30, 10, {{2, 0, 0, 10, 5, {}}, {3, 5, 2, 10, 5, {}}, {4, 1, 1, 6, 3, {}}}},
    };
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            int want = owner_of(layout, x, y, 0);
            // The application's own background is not counted.
            ASSERT_EQ(draws[size_t(y * 80 + x)], want == 0 ? 0 : 1) << x << "," << y;
            if (want != 0) {
                EXPECT_EQ(drawn_by[size_t(y * 80 + x)], want) << x << "," << y;
            }
        }
    EXPECT_EQ(std::count(drawn_by.begin(), drawn_by.end(), 4), 0);
    // After the warm-up a repaint takes no rectangle record from the heap.
    rect_allocations = 0;
    repaint();
    EXPECT_EQ(rect_allocations, 0u);
}

TEST_F(Paint, RedrawFlushesOnlyTheDirtyBox)
{
    auto *v = new CountingView(2, 10, 3);
    app->Insert(v, 30, 10, nullptr);
    Redraw(app);
    screen->flushes.clear();
    EXPECT_EQ(Redraw(app), 0); // nothing invalid, nothing pending
    EXPECT_TRUE(screen->flushes.empty());

    uint16_t cells[4] = {0x0741, 0x0742, 0x0743, 0x0744};
    PutCells(v, 1, 1, 2, 2, cells); // pending cells, nothing invalid
    EXPECT_EQ(Redraw(app), 1);
    ASSERT_EQ(screen->flushes.size(), 1u);
    EXPECT_EQ(screen->flushes[0].x, 31);
    EXPECT_EQ(screen->flushes[0].y, 11);
    EXPECT_EQ(screen->flushes[0].w, 2);
    EXPECT_EQ(screen->flushes[0].h, 2);
    EXPECT_EQ(screen->display[11 * 80 + 32], 0x0742);

    InvalidateView(v);
    Redraw(app);
    EXPECT_EQ(screen->flushes.back().x, 30);
    EXPECT_EQ(screen->flushes.back().w, 10);
    EXPECT_EQ(screen->flushes.back().h, 3);

    // A blit outside the shadow writes nothing.
    TArea outside;
    RectList::Set(outside, 80, 0, 200, 25);
    RectList::Add(outside, 0, -10, 80, 0);
    std::vector<uint16_t> before(screen->shadow, screen->shadow + 2000);
    std::vector<uint16_t> big(200 * 40, 0x1111);
    screen->Blit(outside, -50, -10, 200, 40, big.data());
    EXPECT_EQ(std::vector<uint16_t>(screen->shadow, screen->shadow + 2000), before);
    EXPECT_EQ(screen->FlushDirty(), 0);
}

TEST_F(Paint, BringToFrontInvalidatesWhatItNowCovers)
{
    auto *a = new CountingView(2, 10, 5);
    auto *b = new CountingView(3, 10, 5);
    app->Insert(b, 5, 2, nullptr);
    app->Insert(a, 0, 0, nullptr);
    Redraw(app);
    screen->flushes.clear();
    BringToFront(app, b);
    drawn_by.assign(80 * 25, -1);
    draws.assign(80 * 25, 0);
    Redraw(app);
    // Only the overlap (5..10, 2..5) was painted again, by b.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
            bool overlap = x >= 5 && x < 10 && y >= 2 && y < 5;
            EXPECT_EQ(draws[size_t(y * 80 + x)], overlap ? 1 : 0) << x << "," << y;
        }
    EXPECT_EQ(drawn_by[3 * 80 + 6], 3);
}

} // namespace
