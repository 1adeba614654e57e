// Views, groups of views and the routing of command events.
#include "toolkit.h"

namespace
{

int16_t at_least_zero(int16_t v)
{
    return v < 1 ? 0 : v;
}

bool in_application_tree(const TView *v)
{
    return tk::application && IsShown(v);
}

} // namespace

TView::TView(int16_t w, int16_t h) : width(at_least_zero(w)), height(at_least_zero(h)) {}

TView::~TView()
{
    // Remove comes first because it still needs the owner link and the view's position to unlink
    // it and invalidate its place.
    if (owner)
        owner->Remove(this);
    if (TApplication *app = tk::application) {
        // Events addressed to this view are dropped, not delivered.
        TEvent **link = &app->queue;
        while (TEvent *e = *link) {
            if (e->target == this) {
                *link = e->next;
                // link stays where it is, since it now holds the following event; it moves on only
                // past events that are kept.
                delete e;
            } else {
                link = &e->next;
            }
        }
        if (app->capture == this) {
            app->capture = nullptr;
            app->mouse_state = 4;
            if (tk::screen)
                tk::screen->SetMouseShape(0);
        }
    }
    if (tk::under_mouse == this)
        tk::under_mouse = nullptr;
    if (tk::clip.cached == this)
        DropClipCache();
    if (timer) {
        TimerStop(*timer);
        delete timer;
        timer = nullptr;
    }
}

int TView::MouseEvent(TMouseRecord &)
{
    return 0;
}
int TView::KeyEvent(uint16_t, uint16_t)
{
    return 0;
}

// The default route for kindUp: each owner is tried in turn until an override returns non-zero or
// the root is reached. Other kinds end here with 0.
int TView::HandleEvent(TEvent &event)
{
    if (event.kind == kindUp && owner)
        return owner->HandleEvent(event);
    return 0;
}

void TView::Resize(int16_t w, int16_t h)
{
    w = at_least_zero(w);
    h = at_least_zero(h);
    if (w == width && h == height)
        return;
    // Invalidated once with the old size and once with the new, so that both the area given up and
    // the area gained are repainted. The clip cache is dropped in between because it may describe
    // the old size.
    InvalidateView(this);
    width = w;
    height = h;
    DropClipCache();
    InvalidateView(this);
    SendMessage(this, cmResized, kindTarget, this);
}

TGroup::~TGroup()
{
    // Destroy unlinks the head each time, so the loop ends. It runs before ~TView, whose queue
    // sweep then drops any cmNoCurrent that Remove posted to this group.
    while (first)
        Destroy(first);
}

void TGroup::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    size_t n = size_t(w) * size_t(h);
    auto *cells = static_cast<uint16_t *>(tk::Allocate(n * 2));
    if (!cells)
        return;
    uint16_t blank = uint16_t(Attribute(this, 1, 0) | 0x20);
    for (size_t i = 0; i < n; ++i)
        cells[i] = blank;
    PutCells(this, x0, y0, w, h, cells);
    tk::Free(cells);
}

int TGroup::MouseEvent(TMouseRecord &record)
{
    TView *hit = nullptr;
    for (TView *v = first; v; v = v->next)
        if (record.x >= v->x && record.x < v->x + v->width && record.y >= v->y &&
            record.y < v->y + v->height) {
            // The list runs front to back, so the first match is the topmost child. Edges are
            // half-open: a child at x = 5 of width 3 takes columns 5 to 7.
            hit = v;
            break;
        }
    // A disabled child still covers those behind it: the event ends here instead of going to a
    // lower sibling.
    if (!hit || hit->disabled)
        return 0;
    // Set before the call so that a nested group can replace it with a deeper view. If the child
    // declines, it falls back to this group.
    tk::under_mouse = hit;
    record.x = int16_t(record.x - hit->x);
    record.y = int16_t(record.y - hit->y);
    int result = hit->MouseEvent(record);
    record.x = int16_t(record.x + hit->x);
    record.y = int16_t(record.y + hit->y);
    if (!result)
        tk::under_mouse = this;
    return result;
}

int TGroup::KeyEvent(uint16_t key, uint16_t shift)
{
    return current ? current->KeyEvent(key, shift) : 0;
}

int TGroup::HandleEvent(TEvent &event)
{
    switch (event.kind) {
    case kindDown:
        return current ? current->HandleEvent(event) : 0;
    case kindEnabledChildren:
    case kindAllChildren:
        for (TView *v = first; v;) {
            // Remove clears the child's next, so reading it after the call would end the walk
            // early.
            TView *after = v->next; // a child may remove itself
            if (event.kind == kindAllChildren || !v->disabled)
                if (int r = v->HandleEvent(event))
                    return r;
            v = after;
        }
        return 0;
    }
    return TView::HandleEvent(event);
}

// Without a valid before, the child goes to the head of the list, in front of its siblings. A
// child that still has an owner is refused, so it must be removed from there first.
void TGroup::Insert(TView *child, int16_t cx, int16_t cy, TView *before)
{
    if (!child || child->owner)
        return;
    TView **link = &first;
    if (before && before->owner == this)
        while (*link != before)
            link = &(*link)->next;
    child->next = *link;
    *link = child;
    child->x = cx;
    child->y = cy;
    child->owner = this;
    DropClipCache();
    InvalidateView(child);
    if (in_application_tree(this))
        SendMessage(child, cmInserted, kindAllChildren, this);
    // Posted, not sent, so it is handled from the queue after Insert has returned.
    if (!current)
        PostMessage(this, cmNoCurrent, kindTarget, this);
}

void TGroup::Remove(TView *child)
{
    if (!child || child->owner != this)
        return;
    // The focus goes and cmRemoved is sent while the child is still linked, so the child receives
    // both cmLostFocus, if it was focused, and cmRemoved.
    if (current == child)
        SetCurrent(nullptr);
    if (in_application_tree(this))
        SendMessage(child, cmRemoved, kindAllChildren, this);
    if (tk::under_mouse == child)
        tk::under_mouse = nullptr;
    InvalidateView(child);
    for (TView **link = &first; *link; link = &(*link)->next)
        if (*link == child) {
            *link = child->next;
            break;
        }
    child->next = nullptr;
    child->owner = nullptr;
    // The disable count belongs to the stay in this group; a child inserted again starts enabled.
    child->disabled = 0;
    DropClipCache();
}

// A disabled or foreign child counts as null, so asking for one clears the current view. Focus
// messages go out only when the group itself is on the focus path.
void TGroup::SetCurrent(TView *child)
{
    if (child && (child->disabled || child->owner != this))
        child = nullptr;
    if (child == current)
        return;
    TView *old = current;
    current = child;
    if (IsFocused(this)) {
        if (old)
            SendMessage(this, cmLostFocus, kindDown, old);
        // The cmLostFocus handler may itself have called SetCurrent; the check keeps a view that
        // has been replaced from being told it has the focus.
        if (current && current == child)
            SendMessage(this, cmReceivedFocus, kindDown, child);
    }
    if (!current)
        PostMessage(this, cmNoCurrent, kindTarget, this);
}

void InsertCentred(TGroup *group, TView *child)
{
    int16_t dx = int16_t(group->width - child->width), dy = int16_t(group->height - child->height);
    group->Insert(child, int16_t(dx < 1 ? 0 : dx / 2), int16_t(dy < 1 ? 0 : dy / 2), nullptr);
}

// Removing before delete lets the view's own HandleEvent override see the messages from Remove;
// inside ~TView only the base version would run.
void Destroy(TView *view)
{
    if (!view)
        return;
    if (view->owner)
        view->owner->Remove(view);
    delete view;
}

void Select(TView *view)
{
    if (view && view->owner)
        view->owner->SetCurrent(view);
}

void BringToFront(TGroup *group, TView *child)
{
    if (!child || child->owner != group || group->first == child)
        return;
    TArea before;
    bool shown = IsShown(child);
    if (shown) {
        child->ClipToSelf();
        RectList::Swap(before, tk::clip.region);
        // Swap has taken the rectangles out of the clip region, so the cache no longer matches it
        // and must not be reused.
        tk::clip.cached = nullptr;
    }
    TView **link = &group->first;
    while (*link != child)
        link = &(*link)->next;
    *link = child->next;
    child->next = group->first;
    group->first = child;
    DropClipCache();
    if (shown) {
        child->ClipToSelf();
        TArea after;
        RectList::Copy(after, tk::clip.region);
        // What was visible before is cut away, leaving only the parts newly uncovered by the raise
        // to be repainted.
        RectList::CutRegion(after, before);
        InvalidateRegionList(after);
    }
}

void MoveTo(TView *view, int16_t nx, int16_t ny)
{
    if (view->x == nx && view->y == ny)
        return;
    InvalidateView(view);
    view->x = nx;
    view->y = ny;
    DropClipCache();
    InvalidateView(view);
}

// count nests: going from 1 to 2 posts nothing, while 0 to 1 or 1 to 0 posts cmDisabledChanged. A
// current view that becomes disabled also stops being current.
void SetDisabled(TView *view, int16_t count)
{
    int16_t old = view->disabled;
    view->disabled = count;
    if ((old == 0) != (count == 0))
        PostMessage(view, cmDisabledChanged, kindTarget, view);
    if (count && !old && view->owner && view->owner->current == view)
        view->owner->SetCurrent(nullptr);
}

void Disable(TView *view)
{
    SetDisabled(view, int16_t(view->disabled + 1));
}

void Enable(TView *view)
{
    if (view->disabled)
        SetDisabled(view, int16_t(view->disabled - 1));
}

// Adds one to each child's count, so a child that was already disabled at 1 goes to 2 and stays
// disabled after EnableChildren.
void DisableChildren(TGroup *group)
{
    group->SetCurrent(nullptr);
    for (TView *v = group->first; v; v = v->next)
        Disable(v);
}

void EnableChildren(TGroup *group)
{
    group->SetCurrent(nullptr);
    for (TView *v = group->first; v; v = v->next)
        Enable(v);
    // SetCurrent returns early when there was no current view and posts nothing, so this post
    // makes sure the group is still told.
    if (!group->current)
        PostMessage(group, cmNoCurrent, kindTarget, group);
}

// Each view up the chain must be its owner's current one, and the chain must end at the
// application.
int IsFocused(const TView *view)
{
    for (const TView *v = view; v; v = v->owner) {
        if (!v->owner)
            return v == tk::application && tk::application;
        if (v->owner->current != v)
            return 0;
    }
    return 0;
}

// Tests only that the topmost owner is the application; being covered or having no size does not
// matter.
int IsShown(const TView *view)
{
    if (!view || !tk::application)
        return 0;
    const TView *v = view;
    while (v->owner)
        v = v->owner;
    return v == tk::application;
}

// Runs the handler at once on the caller's event, so answers left in its fields can be read
// afterwards; SendMessage gives back only the result.
int SendEvent(TEvent &event, TView *sender, uint16_t code, uint16_t kind, TView *target)
{
    event.code = code;
    event.kind = kind;
    event.target = target;
    event.sender = sender;
    return target ? target->HandleEvent(event) : 0;
}

int SendMessage(TView *sender, uint16_t code, uint16_t kind, TView *target)
{
    TEvent event;
    return SendEvent(event, sender, code, kind, target);
}

void PostMessage(TView *sender, uint16_t code, uint16_t kind, TView *target)
{
    TEvent *e = new TEvent;
    // TEvent's operator new is noexcept, so a failed allocation yields null here instead of
    // throwing.
    if (!e)
        return; // dropped
    e->code = code;
    e->target = target;
    e->kind = kind;
    if (!target || !tk::application) {
        delete e;
        return;
    }
    e->sender = sender;
    // Appended at the tail, so events stay in the order they were posted.
    TEvent **tail = &tk::application->queue;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
}
