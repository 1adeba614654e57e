// Regions and their spare pool, the clip that follows the view being
// drawn, invalidation, the repaint pass and the screen's shadow buffer.
#include "toolkit.h"

#include <algorithm>

namespace
{

// Spare rectangles, chained through their own next field. The lists in this file take from this
// chain and give back to it, so the heap is asked only when it is empty.
TRect *pool = nullptr;

// Hands out a rectangle with next already null, so a caller may hang it at the end of a list as it
// is. The answer is null only when the pool is empty and the allocation fails; callers here then
// leave that piece out and carry on.
TRect *take(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    TRect *r = pool;
    if (r)
        pool = r->next;
    else if (!(r = static_cast<TRect *>(tk::Allocate(sizeof(TRect)))))
        return nullptr;
    *r = {x0, y0, x1, y1, nullptr};
    return r;
}

void give(TRect *r)
{
    r->next = pool;
    pool = r;
}

// Rectangles are half-open: x1 and y1 lie just outside, so 0 to 80 is 80 columns and equal edges
// already mean empty.
bool is_empty(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    return x0 >= x1 || y0 >= y1;
}

// The comparisons are strict, so rectangles that merely touch, such as 0 to 5 and 5 to 10, do not
// overlap.
bool overlaps(const TRect &h, const TRect &r)
{
    return h.x0 < r.x1 && r.x0 < h.x1 && h.y0 < r.y1 && r.y0 < h.y1;
}

// Rebuilds the list without the rectangle's area; pieces are made by
// `split` into at most four slots, kept in that order.
template <typename Split> void remove_area(TArea &list, const TRect &rect, Split split)
{
    // An empty rectangle can still pass overlaps: 3 to 3 inside 0 to 10 does, and would split that
    // rectangle in two for nothing.
    if (is_empty(rect.x0, rect.y0, rect.x1, rect.y1))
        return;
    TRect *old = list.first;
    list.first = nullptr;
    while (old) {
        TRect *h = old;
        // Read before h is relinked or given back, since both overwrite its next field.
        old = old->next;
        if (!overlaps(*h, rect)) {
            h->next = list.first;
            list.first = h;
            continue;
        }
        TRect pieces[4];
        int n = split(*h, rect, pieces);
        // Given back before the pieces are taken, so the first piece can reuse this record. A
        // rectangle that is wholly covered yields no pieces and simply disappears.
        give(h);
        // Runs backwards because each piece is pushed at the front; piece 0 so ends up first.
        for (int i = n - 1; i >= 0; --i)
            if (TRect *p = take(pieces[i].x0, pieces[i].y0, pieces[i].x1, pieces[i].y1)) {
                p->next = list.first;
                list.first = p;
            }
    }
}

int16_t max16(int16_t a, int16_t b)
{
    return a > b ? a : b;
}
int16_t min16(int16_t a, int16_t b)
{
    return a < b ? a : b;
}

} // namespace

TArea::~TArea()
{
    // The rectangles go to the pool, not to the heap; only a later FreePool releases their memory.
    RectList::Clear(*this);
}

namespace RectList
{

// Pushes at the front and checks neither for emptiness nor for overlap with what the list already
// holds.
void Add(TArea &list, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    if (TRect *r = take(x0, y0, x1, y1)) {
        r->next = list.first;
        list.first = r;
    }
}

void Clear(TArea &list)
{
    while (TRect *r = list.first) {
        list.first = r->next;
        give(r);
    }
}

void Set(TArea &list, int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    Clear(list);
    if (!is_empty(x0, y0, x1, y1))
        Add(list, x0, y0, x1, y1);
}

// Clears the target first, so the two lists must be different ones. The order of the source is
// kept.
void Copy(TArea &to, const TArea &from)
{
    Clear(to);
    TRect **tail = &to.first;
    for (TRect *r = from.first; r; r = r->next)
        if (TRect *c = take(r->x0, r->y0, r->x1, r->y1)) {
            *tail = c;
            tail = &c->next;
        }
}

// Bands above and below keep the full width, and the sides get only the rows between. Cutting
// (3,4)-(6,8) from (0,0)-(10,10) leaves (0,0)-(10,4), (0,8)-(10,10), (0,4)-(3,8) and (6,4)-(10,8).
void Cut(TArea &list, const TRect &rect)
{
    remove_area(list, rect, [](const TRect &h, const TRect &r, TRect *out) {
        int n = 0;
        if (h.y0 < r.y0)
            out[n++] = {h.x0, h.y0, h.x1, r.y0, nullptr};
        if (r.y1 < h.y1)
            out[n++] = {h.x0, r.y1, h.x1, h.y1, nullptr};
        int16_t my = max16(h.y0, r.y0), My = min16(h.y1, r.y1);
        if (my < My) {
            if (h.x0 < r.x0)
                out[n++] = {h.x0, my, r.x0, My, nullptr};
            if (r.x1 < h.x1)
                out[n++] = {r.x1, my, h.x1, My, nullptr};
        }
        return n;
    });
}

// Removes the same area as Cut but splits the other way: the side pieces keep the full height. The
// example there gives (0,0)-(3,10), (6,0)-(10,10), (3,0)-(6,4) and (3,8)-(6,10).
void Subtract(TArea &list, const TRect &rect)
{
    remove_area(list, rect, [](const TRect &h, const TRect &r, TRect *out) {
        int n = 0;
        if (h.x0 < r.x0)
            out[n++] = {h.x0, h.y0, r.x0, h.y1, nullptr};
        if (r.x1 < h.x1)
            out[n++] = {r.x1, h.y0, h.x1, h.y1, nullptr};
        int16_t mx = max16(h.x0, r.x0), Mx = min16(h.x1, r.x1);
        if (mx < Mx) {
            if (h.y0 < r.y0)
                out[n++] = {mx, h.y0, Mx, r.y0, nullptr};
            if (r.y1 < h.y1)
                out[n++] = {mx, r.y1, Mx, h.y1, nullptr};
        }
        return n;
    });
}

void CutRegion(TArea &list, const TArea &region)
{
    for (TRect *r = region.first; r && list.first; r = r->next)
        Cut(list, *r);
}

void Intersect(TArea &list, const TRect &rect)
{
    if (is_empty(rect.x0, rect.y0, rect.x1, rect.y1)) {
        Clear(list);
        return;
    }
    // Points at whichever pointer leads to the current rectangle, so the head and later ones are
    // unlinked alike; after a removal it already leads to the next one.
    TRect **link = &list.first;
    while (TRect *r = *link) {
        r->x0 = max16(r->x0, rect.x0);
        r->y0 = max16(r->y0, rect.y0);
        r->x1 = min16(r->x1, rect.x1);
        r->y1 = min16(r->y1, rect.y1);
        if (is_empty(r->x0, r->y0, r->x1, r->y1)) {
            *link = r->next;
            give(r);
        } else {
            link = &r->next;
        }
    }
}

void IntersectCopy(TArea &to, const TArea &from, const TRect &rect)
{
    Clear(to);
    TRect **tail = &to.first;
    for (TRect *r = from.first; r; r = r->next) {
        int16_t x0 = max16(r->x0, rect.x0), y0 = max16(r->y0, rect.y0);
        int16_t x1 = min16(r->x1, rect.x1), y1 = min16(r->y1, rect.y1);
        if (is_empty(x0, y0, x1, y1))
            continue;
        if (TRect *c = take(x0, y0, x1, y1)) {
            *tail = c;
            tail = &c->next;
        }
    }
}

void Swap(TArea &a, TArea &b)
{
    std::swap(a.first, b.first);
}

void Pop(TArea &list, int16_t &x0, int16_t &y0, int16_t &x1, int16_t &y1)
{
    // An empty list answers four zeros, which is an empty rectangle and so cannot be taken for a
    // real entry.
    x0 = y0 = x1 = y1 = 0;
    if (TRect *r = list.first) {
        x0 = r->x0;
        y0 = r->y0;
        x1 = r->x1;
        y1 = r->y1;
        list.first = r->next;
        give(r);
    }
}

void Bounds(const TArea &list, int16_t &x0, int16_t &y0, int16_t &x1, int16_t &y1)
{
    x0 = y0 = x1 = y1 = 0;
    // The first rectangle sets the bounds outright; starting from the zeros, a lone 5 to 9 would
    // be reported as 0 to 9.
    bool any = false;
    for (TRect *r = list.first; r; r = r->next) {
        x0 = any ? min16(x0, r->x0) : r->x0;
        y0 = any ? min16(y0, r->y0) : r->y0;
        x1 = any ? max16(x1, r->x1) : r->x1;
        y1 = any ? max16(y1, r->y1) : r->y1;
        any = true;
    }
}

void FreePool()
{
    while (TRect *r = pool) {
        pool = r->next;
        tk::Free(r);
    }
}

size_t PoolSize()
{
    size_t n = 0;
    for (TRect *r = pool; r; r = r->next)
        ++n;
    return n;
}

} // namespace RectList

// Takes the region, in screen coordinates, out of the valid area. Nothing is painted here; the
// next Redraw paints whatever is no longer valid.
void InvalidateRegionList(const TArea &region)
{
    for (TRect *r = region.first; r && tk::valid_region.first; r = r->next)
        RectList::Subtract(tk::valid_region, *r);
}

// The clip.

void TView::ClipToSelf()
{
    TClip &c = tk::clip;
    // The one shared clip is reused only if it belongs to this view and is of the right kind:
    // whole is 1 for the view with its children, 0 for the view without them.
    if (c.cached == this && c.whole == 1)
        return;
    // Without an owner there is no place on the screen, so the region is empty and drawing through
    // it changes nothing.
    if (!owner) {
        RectList::Clear(c.region);
        c.x = c.y = 0;
        c.palette = 0;
        c.cached = this;
        c.whole = 1;
        return;
    }
    ClipChild(owner, this);
}

// Narrows the group's clip to one child, recursing through the owners up to the application. With
// the group at (10,5), a child at (3,2) of 20 by 4 is limited to (13,7)-(33,11).
void ClipChild(TGroup *group, TView *child)
{
    TClip &c = tk::clip;
    if (c.cached == child && c.whole == 1)
        return;
    group->ClipToSelf();
    // Siblings earlier in the list lie in front, so only they can hide the child and the walk
    // stops at it.
    for (TView *s = group->first; s && s != child && c.region.first; s = s->next) {
        int16_t sx = int16_t(c.x + s->x), sy = int16_t(c.y + s->y);
        RectList::Cut(c.region, {sx, sy, int16_t(sx + s->width), int16_t(sy + s->height), nullptr});
    }
    // Moved only now, because the sibling positions above count from the group's origin.
    c.x = int16_t(c.x + child->x);
    c.y = int16_t(c.y + child->y);
    RectList::Intersect(
        c.region, {c.x, c.y, int16_t(c.x + child->width), int16_t(c.y + child->height), nullptr});
    c.palette = int16_t(c.palette + child->PaletteBase());
    c.cached = child;
    c.whole = 1;
}

void TApplication::ClipToSelf()
{
    TClip &c = tk::clip;
    if (c.cached == this && c.whole == 1)
        return;
    // The recursion ends here. While Redraw paints, screen_region holds just the invalid part,
    // which limits every clip derived from it.
    RectList::Copy(c.region, tk::screen_region);
    c.x = c.y = 0;
    c.palette = 0;
    c.whole = 1;
    c.cached = this;
}

void TGroup::ClipToContent()
{
    TClip &c = tk::clip;
    if (c.cached == this && c.whole == 0)
        return;
    ClipToSelf();
    for (TView *v = first; v && c.region.first; v = v->next) {
        int16_t vx = int16_t(c.x + v->x), vy = int16_t(c.y + v->y);
        RectList::Cut(c.region, {vx, vy, int16_t(vx + v->width), int16_t(vy + v->height), nullptr});
    }
    // ClipToSelf has already set cached to this view; only the kind changes.
    c.whole = 0;
}

void DropClipCache()
{
    // Enough to force a new computation, as no view compares equal to null.
    tk::clip.cached = nullptr;
    RectList::Clear(tk::clip.region);
}

// Gives the box around the view's visible content in the view's own coordinates, or four zeros
// when nothing is visible.
void ClipExtent(TView *view, int16_t &x, int16_t &y, int16_t &w, int16_t &h)
{
    view->ClipToContent();
    int16_t x0, y0, x1, y1;
    RectList::Bounds(tk::clip.region, x0, y0, x1, y1);
    w = int16_t(x1 - x0);
    h = int16_t(y1 - y0);
    x = x0;
    y = y0;
    if (w > 0) {
        x = int16_t(x - tk::clip.x);
        y = int16_t(y - tk::clip.y);
    }
}

// The position counts from the view's origin, and cells holds all w times h cells row by row,
// hidden ones included; Blit picks out the visible ones.
void PutCells(TView *view, int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t *cells)
{
    if (!tk::screen)
        return;
    view->ClipToContent();
    tk::screen->Blit(tk::clip.region, int16_t(tk::clip.x + x), int16_t(tk::clip.y + y), w, h,
                     cells);
}

void InvalidateView(TView *view)
{
    if (!IsShown(view))
        return;
    view->ClipToSelf();
    if (tk::clip.region.first)
        InvalidateRegionList(tk::clip.region);
}

// Unlike InvalidateView, leaves the areas under the children valid, so they are not repainted.
void InvalidateContent(TView *view)
{
    if (!IsShown(view))
        return;
    view->ClipToContent();
    if (tk::clip.region.first)
        InvalidateRegionList(tk::clip.region);
}

// Paints from front to back. The local region holds what no child has covered yet: each child gets
// its share and is then cut out, so a later sibling cannot paint over it. What remains is the
// group's own background, drawn last.
void TGroup::Paint()
{
    TClip &c = tk::clip;
    ClipToSelf();
    if (!c.region.first)
        return;
    // Kept in locals because each child's Paint overwrites the shared clip.
    int16_t ox = c.x, oy = c.y, pal = c.palette;
    TArea left;
    RectList::Swap(left, c.region);
    for (TView *v = first; v && left.first; v = v->next) {
        TRect r = {int16_t(ox + v->x), int16_t(oy + v->y), int16_t(ox + v->x + v->width),
                   int16_t(oy + v->y + v->height), nullptr};
        RectList::IntersectCopy(c.region, left, r);
        if (c.region.first) {
            // Fills in what ClipChild would compute and marks it as cached, so the child's own
            // ClipToSelf returns at once.
            c.x = r.x0;
            c.y = r.y0;
            c.palette = int16_t(pal + v->PaletteBase());
            c.whole = 1;
            c.cached = v;
            v->Paint();
        }
        RectList::Cut(left, r);
    }
    RectList::Clear(c.region);
    RectList::Swap(left, c.region);
    c.x = ox;
    c.y = oy;
    c.palette = pal;
    // Marks the clip as content only, so that ClipToContent calls made from Draw find it ready.
    c.whole = 0;
    c.cached = this;
    if (c.region.first)
        Draw();
}

int Redraw(TApplication *app)
{
    // Leaves only the invalid area in screen_region; if everything is valid, nothing is painted.
    RectList::CutRegion(tk::screen_region, tk::valid_region);
    if (tk::screen_region.first) {
        // Cached clips were computed for the full screen. They are dropped again after painting,
        // when they describe only the repainted part.
        DropClipCache();
        // Set before painting, so that an area invalidated during Paint stays invalid for the next
        // call.
        RectList::Set(tk::valid_region, 0, 0, app->width, app->height);
        app->Paint();
        DropClipCache();
    }
    RectList::Set(tk::screen_region, 0, 0, app->width, app->height);
    int flushed = tk::screen ? tk::screen->FlushDirty() : 0;
    tk::idle_stamp = BiosMilliseconds();
    return flushed;
}

// The shadow buffer.

void TScreen::Blit(const TArea &region, int16_t x, int16_t y, int16_t w, int16_t h,
                   const uint16_t *cells)
{
    if (!shadow || !cells || w <= 0 || h <= 0)
        return;
    TArea parts;
    RectList::IntersectCopy(parts, region, {x, y, int16_t(x + w), int16_t(y + h), nullptr});
    // Keeps the row and column indexes below inside the shadow buffer, even if the region or the
    // block reaches past it.
    RectList::Intersect(parts, {0, 0, columns, rows, nullptr});
    for (TRect *r = parts.first; r; r = r->next) {
        x0 = min16(x0, r->x0);
        y0 = min16(y0, r->y0);
        x1 = max16(x1, r->x1);
        y1 = max16(y1, r->y1);
        // For a block 10 wide at (4,2), a part starting at (6,3) reads from cell 1 * 10 + 2 = 12.
        for (int row = r->y0; row < r->y1; ++row)
            std::copy_n(cells + size_t(row - y) * size_t(w) + size_t(r->x0 - x),
                        size_t(r->x1 - r->x0),
                        shadow + size_t(row) * size_t(columns) + size_t(r->x0));
    }
}

int TScreen::FlushDirty()
{
    if (!shadow || x0 >= x1)
        return 0;
    Flush(shadow);
    // Inverted bounds mean nothing is dirty. The first Blit then sets them exactly: with 80
    // columns, a part from 5 to 9 gives min(80,5) = 5 and max(0,9) = 9.
    x0 = columns;
    y0 = rows;
    x1 = y1 = 0;
    return 1;
}

void TScreen::DirtyBounds(int16_t &x, int16_t &y, int16_t &w, int16_t &h) const
{
    x = x0;
    y = y0;
    w = int16_t(x1 - x0);
    h = int16_t(y1 - y0);
}
