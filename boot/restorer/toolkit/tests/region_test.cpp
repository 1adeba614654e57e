// Rectangle lists: Cut and Subtract against a cell-bitmap reference.
#include "toolkit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{

// Half-open in both directions: x1 and y1 lie just outside, so {0, 0, 10, 10} holds 100 cells.
struct R {
    int x0, y0, x1, y1;
    bool operator==(const R &o) const
    {
        return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
    }
};

// Keeps the order of the list, so a test that compares whole vectors also fixes the order of the
// pieces.
std::vector<R> rects(const TArea &a)
{
    std::vector<R> out;
    for (TRect *r = a.first; r; r = r->next)
        out.push_back({r->x0, r->y0, r->x1, r->y1});
    return out;
}

// Cells of a 40 x 40 field covered by the list, counted.
std::vector<int> cover(const std::vector<R> &list)
{
    // The rectangles must lie inside the field, since the index is used as it is. A cell held by
    // two rectangles counts 2.
    std::vector<int> c(40 * 40, 0);
    for (auto &r : list)
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                ++c[size_t(y * 40 + x)];
    return c;
}

// The cut may reach beyond the field, as {-5, -5, 50, 50} does, so it is clipped before its cells
// are set to 0.
void check(const std::vector<R> &before, R cut, const std::vector<R> &after)
{
    std::vector<int> want = cover(before);
    for (int y = cut.y0; y < cut.y1; ++y)
        for (int x = cut.x0; x < cut.x1; ++x)
            if (x >= 0 && y >= 0 && x < 40 && y < 40)
                want[size_t(y * 40 + x)] = 0;
    EXPECT_EQ(cover(after), want); // exact cover, each cell once (pieces disjoint)
    // An empty piece covers no cell, so the bitmap comparison alone would not show it.
    for (auto &r : after)
        EXPECT_TRUE(r.x0 < r.x1 && r.y0 < r.y1) << "empty piece kept";
}

TEST(Region, MiddleCutAndSubtractPieces)
{
    TArea a;
    RectList::Set(a, 0, 0, 10, 10);
    RectList::Cut(a, {3, 4, 6, 7, nullptr});
    // Cut leaves the bands above and below at full width, then the sides between them: 40 + 30 + 9
    // + 12 = 91 cells, which is 100 less the 3 x 3 hole.
    EXPECT_EQ(rects(a),
              (std::vector<R>{{0, 0, 10, 4}, {0, 7, 10, 10}, {0, 4, 3, 7}, {6, 4, 10, 7}}));
    RectList::Set(a, 0, 0, 10, 10);
    RectList::Subtract(a, {3, 4, 6, 7, nullptr});
    // Subtract leaves the same 91 cells split the other way: the sides at full height first, then
    // the pieces above and below the hole, 30 + 40 + 12 + 9.
    EXPECT_EQ(rects(a),
              (std::vector<R>{{0, 0, 3, 10}, {6, 0, 10, 10}, {3, 0, 6, 4}, {3, 7, 6, 10}}));
    RectList::Clear(a);
}

TEST(Region, CutAndSubtractTableAndRandomMatchTheBitmap)
{
    struct Case {
        std::vector<R> list;
        R cut;
    } cases[] = {
        {{{0, 0, 10, 10}}, {0, 0, 10, 10}},            // all of it
        {{{0, 0, 10, 10}}, {-5, -5, 50, 50}},          // more than all
        {{{0, 0, 10, 10}}, {10, 0, 20, 10}},           // touching: nothing
        {{{0, 0, 10, 10}}, {5, 5, 5, 9}},              // empty cut: nothing
        {{{0, 0, 10, 10}}, {0, 0, 10, 3}},             // top band
        {{{0, 0, 10, 10}}, {8, 2, 12, 4}},             // over the right edge
        {{{0, 0, 5, 5}, {5, 0, 10, 5}}, {3, 1, 7, 2}}, // across two
    };
    for (auto &c : cases)
        for (int which = 0; which < 2; ++which) {
            TArea a;
            for (auto &r : c.list)
                RectList::Add(a, int16_t(r.x0), int16_t(r.y0), int16_t(r.x1), int16_t(r.y1));
            TRect cut{int16_t(c.cut.x0), int16_t(c.cut.y0), int16_t(c.cut.x1), int16_t(c.cut.y1),
                      nullptr};
            // The list is changed in place, so its state before the cut has to be copied first.
            auto before = rects(a);
            which ? RectList::Subtract(a, cut) : RectList::Cut(a, cut);
            check(before, c.cut, rects(a));
            RectList::Clear(a);
        }

    std::mt19937 rng(20);
    // Not empty and inside the field: x0 is at most 39, and then the width is 1 + rng() % 1 = 1,
    // so x1 is at most 40.
    auto any = [&]() {
        int x0 = int(rng() % 40), y0 = int(rng() % 40);
        return R{x0, y0, x0 + 1 + int(rng() % (40 - x0)), y0 + 1 + int(rng() % (40 - y0))};
    };
    for (int round = 0; round < 300; ++round) {
        TArea a;
        R first = any();
        RectList::Set(a, int16_t(first.x0), int16_t(first.y0), int16_t(first.x1),
                      int16_t(first.y1));
        // The cuts pile up on one list and the two methods take turns, so each also works on
        // pieces the other has left.
        for (int step = 0; step < 6; ++step) {
            R c = any();
            auto before = rects(a);
            TRect cut{int16_t(c.x0), int16_t(c.y0), int16_t(c.x1), int16_t(c.y1), nullptr};
            (round + step) % 2 ? RectList::Subtract(a, cut) : RectList::Cut(a, cut);
            check(before, c, rects(a));
        }
        RectList::Clear(a);
    }
    RectList::FreePool();
}

TEST(Region, IntersectBoundsPopAndThePool)
{
    TArea a, b;
    RectList::Add(a, 0, 0, 4, 4);
    RectList::Add(a, 10, 10, 20, 12);
    int16_t x0, y0, x1, y1;
    RectList::Bounds(a, x0, y0, x1, y1);
    EXPECT_EQ((R{x0, y0, x1, y1}), (R{0, 0, 20, 12}));
    // The second rectangle is cut to {10, 10, 12, 11} and the first to {2, 2, 4, 4}; the copy
    // comes out in reverse order.
    RectList::IntersectCopy(b, a, {2, 2, 12, 11, nullptr});
    EXPECT_EQ(rects(b), (std::vector<R>{{10, 10, 12, 11}, {2, 2, 4, 4}}));
    // Intersecting with an empty rectangle empties the list.
    RectList::Intersect(a, {0, 0, 0, 0, nullptr});
    EXPECT_TRUE(a.empty());
    size_t pool = RectList::PoolSize();
    RectList::Pop(b, x0, y0, x1, y1);
    EXPECT_EQ((R{x0, y0, x1, y1}), (R{10, 10, 12, 11}));
    // Pop takes the first rectangle off the list and hands its record back to the pool. On an
    // empty list it gives four zeros, as tested below.
    EXPECT_EQ(RectList::PoolSize(), pool + 1);
    RectList::Clear(b);
    RectList::Pop(b, x0, y0, x1, y1);
    EXPECT_EQ((R{x0, y0, x1, y1}), (R{0, 0, 0, 0}));
    RectList::FreePool();
    EXPECT_EQ(RectList::PoolSize(), 0u);
}

} // namespace
