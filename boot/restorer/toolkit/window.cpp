// Windows with their frame, dialogs and their keys, modal dialogs and the
// window resizer.
#include "widgets.h"

#include <cstring>

namespace
{

// Bit 1 of Flags decides it. TBaseWindow returns 1 and TDialog returns 0, so a dialog that keeps
// TDialog's Flags can be moved but not sized or zoomed.
bool resizable(TBaseWindow *w)
{
    return w->Flags() & 1;
}

// There is no stored zoom flag: a window counts as zoomed when it exactly covers its owner. Moving
// or sizing it by one cell ends that state, and a window without an owner is not zoomed.
bool zoomed(TBaseWindow *w)
{
    return w->owner && w->x == 0 && w->y == 0 && w->width == w->owner->width &&
           w->height == w->owner->height;
}

// Takes int arguments so that sums of 16-bit values are limited before they are narrowed. The
// callers raise hi to at least lo.
int16_t clamp16(int v, int lo, int hi)
{
    return int16_t(v < lo ? lo : v > hi ? hi : v);
}

} // namespace

// The notifier runs on every change of the title. While this constructor runs, the virtual
// TitleChanged still resolves to the empty version here, not to an override in a derived class.
TBaseWindow::TBaseWindow(int16_t w, int16_t h, const char *t)
    : TGroup(w, h), title(this, [](TView *v) {
          InvalidateView(v);
          static_cast<TBaseWindow *>(v)->TitleChanged();
      })
{
    title.SetText(t);
}

TBaseWindow::~TBaseWindow()
{
    // The menu is inserted in the owner, not in this window, yet its items point into menu_items
    // and its target is this window. It must therefore go before the window does.
    if (popup)
        Destroy(popup);
}

// Returns 0 for no part, 16 for the close box, 32 for the zoom box and 64 for the system menu box.
// Otherwise it is a sum of edge bits: 1 top, 2 bottom, 4 left, 8 right, so 10 is the bottom right
// corner. An unfocused window has no parts. The box positions and minimum widths must match those
// in TBaseWindow::Draw.
int16_t FrameHitTest(TBaseWindow *w, int16_t x, int16_t y)
{
    if (!IsFocused(w) || x < 0 || y < 0 || x >= w->width || y >= w->height)
        return 0;
    bool font = tk::font_mode, r = resizable(w);
    int16_t width = w->width;
    if (y == 0) {
        if (font) {
            if (x <= 1 && width > 1)
                return 64;
            if (x >= width - 2 && width > 3)
                return 16;
            if ((x == width - 4 || x == width - 3) && width > 5 && r)
                return 32;
        } else {
            // In text mode a resizable window 20 wide has its menu box at column 2, zoom box at 15
            // and close box at 17.
            if (x == 2 && width > 4)
                return 64;
            if (x == width - 3 && width > 6)
                return 16;
            if (x == width - 5 && width > 8 && r)
                return 32;
        }
    }
    int16_t part = 0;
    if (y == 0)
        part |= 1;
    if (x == 0)
        part |= 4;
    // In font mode the bottom right corner is drawn two cells wide, so the cell before the last
    // one also counts as the right edge.
    if (x == width - 1 || (font && y == w->height - 1 && x == width - 2))
        part |= 8;
    if (y == w->height - 1)
        part |= 2;
    // Without resizing, each edge behaves like the title row, so the window can be dragged by any
    // part of its border.
    if (part && !r)
        return 1;
    return part;
}

// Changes position and size together, within the limits of the owner. Mouse dragging and the
// keyboard resizer both go through here; dw and dh are ignored for a window that is not resizable.
void MoveResize(TBaseWindow *w, int16_t dx, int16_t dy, int16_t dw, int16_t dh)
{
    TGroup *o = w->owner;
    if (!o)
        return;
    bool r = resizable(w);
    if (r) {
        int16_t old_w = w->width, old_h = w->height;
        // The smallest size is 8 by 5, and the largest is the owner's size. If the owner is
        // smaller than the minimum, the minimum wins.
        int16_t nw = clamp16(old_w + dw, 8, o->width > 8 ? o->width : 8);
        int16_t nh = clamp16(old_h + dh, 5, o->height > 5 ? o->height : 5);
        // The moved edge goes only as far as the size could follow.
        if (dw)
            dx = int16_t(dx * (nw - old_w) / dw);
        // Example: the top edge of a window 7 high is pulled down by 4, so dy is 4 and dh is -4.
        // The height stops at 5, and dy becomes 4 * (5 - 7) / -4 = 2, which leaves the bottom edge
        // where it was.
        if (dh)
            dy = int16_t(dy * (nh - old_h) / dh);
        // The size is set before the position is limited, because the left limit below depends on
        // the new width.
        w->Resize(nw, nh);
    }
    int16_t ny = int16_t(w->y + dy);
    // The title row stays inside the owner, so the window can still be grabbed. The test against 0
    // comes last and wins.
    if (ny > o->height - 1)
        ny = int16_t(o->height - 1);
    if (ny < 0)
        ny = 0;
    int16_t nx = int16_t(w->x + dx);
    // At least three columns stay in view at the right side of the owner.
    if (nx > o->width - 3)
        nx = int16_t(o->width - 3);
    // At the left side five columns stay for a resizable window and three for others. A resizable
    // window 20 wide stops at x = -15, which keeps columns 15 to 19 and with them the zoom and
    // close boxes.
    if (nx < (r ? 5 : 3) - w->width)
        nx = int16_t((r ? 5 : 3) - w->width);
    MoveTo(w, nx, ny);
}

// Switches between filling the owner and the saved rectangle. Whether the window is resizable is
// checked by the caller.
void Zoom(TBaseWindow *w)
{
    TGroup *o = w->owner;
    if (!o)
        return;
    if (zoomed(w)) {
        // A restore width of 0 means nothing was saved, as for a window that was created at full
        // size. It then gets half the owner, rounded up and centred: in an owner of 80 by 25 that
        // is 40 by 13 at 20, 6.
        if (!w->restore_width) {
            w->restore_width = int16_t((o->width + 1) / 2 < 5 ? 5 : (o->width + 1) / 2);
            w->restore_height = int16_t((o->height + 1) / 2 < 3 ? 3 : (o->height + 1) / 2);
            w->restore_x = int16_t(
                (o->width - w->restore_width) / 2 < 0 ? 0 : (o->width - w->restore_width) / 2);
            w->restore_y = int16_t(
                (o->height - w->restore_height) / 2 < 0 ? 0 : (o->height - w->restore_height) / 2);
        }
        MoveTo(w, w->restore_x, w->restore_y);
        w->Resize(w->restore_width, w->restore_height);
    } else {
        w->restore_x = w->x;
        w->restore_y = w->y;
        w->restore_width = w->width;
        w->restore_height = w->height;
        MoveTo(w, 0, 0);
        w->Resize(o->width, o->height);
    }
}

// Opens at most one menu at a time: while popup is set, or without an owner to hold the menu, the
// call does nothing.
void TBaseWindow::OpenSystemMenu(bool from_keyboard)
{
    TGroup *o = owner;
    if (!o || popup)
        return;
    bool r = resizable(this);
    // The entries are kept in the window and not on the stack, because the menu goes on using them
    // after this method returns. They are rebuilt on each opening, since the zoom text and the
    // disabled flags depend on the current state.
    menu_items[0] = {"\aM\aove", cmMove, 0, nullptr};
    menu_items[1] = {"\aR\aesize", cmResize, uint16_t(r ? 0 : 1), nullptr};
    menu_items[2] = {zoomed(this) ? "Un\az\aoom" : "\aZ\aoom", cmZoom, uint16_t(r ? 0 : 1),
                     nullptr};
    // Flags 3 is separator plus disabled.
    menu_items[3] = {"", 0, 3, nullptr};
    menu_items[4] = {"\aC\alose", cmClose, 0, nullptr};
    // No count is passed to the menu; the entry with a null text ends the list.
    menu_items[5] = {nullptr, 0, 0, nullptr};
    auto *m = new TMenu(menu_items, this, nullptr);
    if (!m)
        return;
    // The menu goes just below the title row, or above the window if it would pass the owner's
    // bottom. With an owner 25 high, a menu 7 high and y = 20, 21 + 7 is too much, so it starts at
    // row 13 and ends at row 19.
    int16_t my = int16_t(y + 1);
    if (my + m->height > o->height)
        my = int16_t(y - m->height);
    int16_t mx = clamp16(x, 0, o->width - m->width > 0 ? o->width - m->width : 0);
    // Both are set before Select moves the focus to the menu. With active at -1 the cmLostFocus
    // case skips its refresh, and Draw, which tests for nonzero, keeps the active look.
    popup = m;
    active = -1;
    o->Insert(m, mx, my, nullptr);
    Select(m);
    if (tk::font_mode) {
        pressed_box = 64;
        InvalidateContent(this);
    }
    // Opened by key, the menu starts with an item selected; opened by mouse, it starts without
    // one.
    if (from_keyboard)
        MenuSelect(m, NextItem(m));
}

int TBaseWindow::KeyEvent(uint16_t key, uint16_t shift)
{
    // The children get the key first, and an open system menu only sees what they leave.
    if (TGroup::KeyEvent(key, shift))
        return 1;
    return popup ? popup->KeyEvent(key, shift) : 0;
}

// The field active has three states: 0 inactive, 1 focused, and -1 while the system menu or the
// resizer holds the focus on the window's behalf. cmRefreshActive brings it back to 0 or 1.
int TBaseWindow::HandleEvent(TEvent &e)
{
    switch (e.code) {
    case cmReceivedFocus:
        SendMessage(this, cmRefreshActive, kindAllChildren, this);
        break;
    case cmLostFocus:
        if (active == 1)
            SendMessage(this, cmRefreshActive, kindAllChildren, this);
        break;
    case cmRemoved:
        // The owner must not keep a removed window as its current view.
        if (e.sender == this && active) {
            active = 0;
            if (owner && owner->current == this)
                owner->SetCurrent(nullptr);
        }
        break;
    case cmZoom:
        // The command counts as handled even when the window cannot be zoomed.
        if (resizable(this))
            Zoom(this);
        return 1;
    case cmResize:
    case cmMove:
        if (e.code == cmResize && !resizable(this))
            return 1;
        if (owner)
            if (auto *z = new TWindowResizer(this, e.code == cmResize ? 1 : 0)) {
                // Set before Select, as for the system menu, so that the frame stays active while
                // the resizer has the focus.
                active = -1;
                InsertCentred(owner, z);
                Select(z);
            }
        return 1;
    case cmNextWindow:
        if (owner) {
            TEvent q;
            // Windows answer cmWhichWindow by writing themselves into sender and returning 0, so a
            // later answer replaces an earlier one and the last window asked is the one brought
            // forward.
            SendEvent(q, this, cmWhichWindow, kindEnabledChildren, owner);
            if (q.sender && q.sender != this) {
                BringToFront(owner, q.sender);
                Select(q.sender);
            } else if (q.sender) {
                BringToFront(owner, q.sender);
            }
        }
        return 1;
    case cmSystemMenuKey:
    case cmSystemMenu:
        OpenSystemMenu(e.code == cmSystemMenuKey);
        return 1;
    case cmRefreshActive:
        // Computes the state anew from the real focus, which also ends the -1 state, and releases
        // a box still shown as pressed.
        active = int16_t(IsFocused(this));
        pressed_box = 0;
        InvalidateContent(this);
        break;
    case cmIsActive:
        return active ? 1 : 0;
    case cmOfferFocus:
        Select(this);
        return 1;
    case cmWhichWindow:
        e.sender = this;
        return 0;
    case cmClosePopup:
        return popup ? popup->HandleEvent(e) : 0;
    case cmClose:
        // The object is gone after this, so nothing may touch a member before the return.
        Destroy(this);
        return 1;
    }
    return TGroup::HandleEvent(e);
}

int TBaseWindow::MouseEvent(TMouseRecord &rec)
{
    uint16_t k = rec.kind;
    bool press = k == 8 || k == 64 || k == 512 || k == 32 || k == 256 || k == 2048;
    // Focus comes first because FrameHitTest reports no part for an unfocused window. This way the
    // click that activates the window can also start a drag or press a box.
    if (press && !IsFocused(this) && owner) {
        BringToFront(owner, this);
        Select(this);
    }
    // During a drag the children are bypassed, so the drag goes on when the pointer crosses them.
    if (!drag_part)
        if (int r = TGroup::MouseEvent(rec))
            return r;
    int16_t part = FrameHitTest(this, rec.x, rec.y);
    bool moving = false;
    if (k == mouseLeftPress) {
        drag_part = part;
        if (part && part < 16) {
            grab_x = rec.x;
            grab_y = rec.y;
        } else if (part == 16 || part == 32) {
            pressed_box = part;
            InvalidateContent(this);
        } else if (part == 64) {
            // The menu opens through a posted command, and the drag ends here because no box is
            // being held.
            PostMessage(this, cmSystemMenu, kindTarget, this);
            drag_part = 0;
        }
    } else if (k == mouseMove && drag_part) {
        if (drag_part == 1) {
            // Mouse coordinates are relative to the window. Grabbed at column 5 with the pointer
            // now at 8, it moves by 3, after which the pointer is over column 5 again; the grab
            // point therefore stays fixed.
            MoveResize(this, int16_t(rec.x - grab_x), int16_t(rec.y - grab_y), 0, 0);
            moving = true;
        } else if (drag_part < 16) {
            // Each edge bit adds its own change, so a corner sets both directions. In a window 20
            // wide, the right edge pulled to column 24 gives dw = 5; the left edge pulled to -3
            // gives dx = -3 and dw = 3, which keeps the right side in place.
            int16_t dx = 0, dy = 0, dw = 0, dh = 0;
            if (drag_part & 2)
                dh = int16_t(rec.y + 1 - height);
            if (drag_part & 8)
                dw = int16_t(rec.x + 1 - width);
            if (drag_part & 4)
                dx = rec.x, dw = int16_t(-rec.x);
            if (drag_part & 1)
                dy = rec.y, dh = int16_t(-rec.y);
            MoveResize(this, dx, dy, dw, dh);
        } else if (drag_part == 16 || drag_part == 32) {
            // The box looks pressed only while the pointer is over it, and it is redrawn only when
            // that changes.
            int16_t now = part == drag_part ? drag_part : 0;
            if (now != pressed_box) {
                pressed_box = now;
                InvalidateContent(this);
            }
        }
        // The result below keeps naming the grabbed part even when the pointer has run ahead of
        // it.
        part = drag_part;
    } else if (k == mouseLeftRelease || k == mouseLeave) {
        // A box acts only if the button is released over the box where it was pressed; releasing
        // elsewhere or leaving cancels it. The command is posted because cmClose destroys this
        // window, whose fields are still used below.
        if (k == mouseLeftRelease && (drag_part == 16 || drag_part == 32) && part == drag_part)
            PostMessage(this, drag_part == 16 ? cmClose : cmZoom, kindTarget, this);
        drag_part = 0;
        if (pressed_box) {
            pressed_box = 0;
            InvalidateContent(this);
        }
    } else if (k == mouseLeftDouble) {
        if (part == 1 && resizable(this))
            PostMessage(this, cmZoom, kindTarget, this);
        else if (part == 64)
            PostMessage(this, cmClose, kindTarget, this);
        drag_part = 0;
        pressed_box = 0;
    }
    if (part == 1)
        return moving ? 101 : 100;
    if (part == 16 || part == 32 || part == 64)
        return 102;
    if (part == 4 || part == 8)
        return 103;
    if (part == 2)
        return 104;
    // Opposite corners share a result: 5 is top left and 10 bottom right, while 9 is top right and
    // 6 bottom left.
    if (part == 5 || part == 10)
        return 105;
    if (part == 9 || part == 6)
        return 106;
    // Only the inside gives 0, meaning not handled. A border cell without a part, as in an
    // unfocused window, still gives 1.
    bool client = rec.x > 0 && rec.y > 0 && rec.x < width - 1 && rec.y < height - 1;
    return client ? 0 : 1;
}

void TBaseWindow::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    auto *cells = static_cast<uint16_t *>(tk::Allocate(size_t(w) * size_t(h) * 2));
    // The title row is built at full width even if only a piece is visible, because the boxes and
    // the centring depend on the whole window.
    auto *row0 = static_cast<uint16_t *>(tk::Allocate(size_t(width) * 2));
    if (!cells || !row0) {
        tk::Free(cells);
        tk::Free(row0);
        return;
    }
    bool on = active != 0, font = tk::font_mode, r = resizable(this), z = zoomed(this);
    uint16_t frame = Attribute(this, on ? 9 : 5, on ? 8 : 4);
    uint16_t border = Attribute(this, on ? 7 : 3, 0);
    uint16_t client = Attribute(this, 1, 0);
    uint16_t box = Attribute(this, on ? 10 : 6, on ? 8 : 4);
    int16_t W = width, H = height;

    // The title row: boxes, then the title centred between them.
    for (int16_t c = 0; c < W; ++c)
        row0[c] = uint16_t(frame | 0x20);
    // from and to bound the columns left for the title, with to excluded, and each box that fits
    // narrows them. In text mode a resizable window 20 wide ends with 4 and 14, which leaves ten
    // cells.
    int16_t from = 1, to = W - 1;
    if (font) {
        if (W > 1) {
            row0[0] = uint16_t(frame | (pressed_box == 64 ? 0x837 : 0x835));
            row0[1] = uint16_t(frame | (pressed_box == 64 ? 0x838 : 0x836));
            from = 2;
        }
        if (W > 3) {
            row0[W - 2] = uint16_t(frame | (pressed_box == 16 ? 0x843 : 0x841));
            row0[W - 1] = uint16_t(frame | (pressed_box == 16 ? 0x844 : 0x842));
            to = int16_t(W - 2);
        }
        if (W > 5 && r) {
            uint16_t base = uint16_t(z ? (pressed_box == 32 ? 0x83F : 0x83D)
                                       : (pressed_box == 32 ? 0x83B : 0x839));
            row0[W - 4] = uint16_t(frame | base);
            row0[W - 3] = uint16_t(frame | (base + 1));
            to = int16_t(W - 4);
        }
    } else {
        if (W > 4) {
            row0[1] = uint16_t(box | 0xB3);
            row0[2] = uint16_t(box | 0xFE);
            row0[3] = uint16_t(box | 0xB3);
            from = 4;
        }
        if (W > 6) {
            row0[W - 4] = uint16_t(box | 0xB3);
            row0[W - 3] = uint16_t(box | 'X');
            row0[W - 2] = uint16_t(box | 0xB3);
            to = int16_t(W - 4);
        }
        if (W > 8 && r) {
            row0[W - 6] = uint16_t(box | 0xB3);
            row0[W - 5] = uint16_t(box | (z ? 0x1F : 0x1E));
            to = int16_t(W - 6);
        }
    }
    // If the boxes leave no room, or the buffer cannot be had, the row simply stays without a
    // title.
    if (to > from) {
        auto *t = static_cast<uint16_t *>(tk::Allocate(size_t(to - from) * 2));
        if (t) {
            DrawText(title, t, 0, 0, int16_t(to - from), 1, int16_t(to - from), frame, frame,
                     frame);
            std::memcpy(row0 + from, t, size_t(to - from) * 2);
            tk::Free(t);
        }
    }
    for (int16_t row = 0; row < h; ++row)
        for (int16_t col = 0; col < w; ++col) {
            // X and Y count from the window's corner, while row and col count from the visible
            // piece; row0 needs the former and cells the latter.
            int16_t X = int16_t(x0 + col), Y = int16_t(y0 + row);
            uint16_t c;
            if (Y == 0) {
                c = row0[X];
            } else if (Y == H - 1) {
                if (Flags() & 2)
                    c = uint16_t(border | (font ? 0x805 : 0xDC));
                else if (font)
                    c = uint16_t(border | (X == 0              ? 0x80F
                                           : X == W - 1        ? (r ? 0x812 : 0x810)
                                           : (r && X == W - 2) ? 0x811
                                                               : 0x806));
                else
                    c = uint16_t(border | (X == 0 || X == W - 1 ? 0xDB : 0xDC));
            } else if (X == 0) {
                c = uint16_t(border | (font ? 0x809 : 0xDB));
            } else if (X == W - 1) {
                c = uint16_t(border | (font ? 0x80A : 0xDB));
            } else {
                c = uint16_t(client | 0x20);
            }
            cells[row * w + col] = c;
        }
    PutCells(this, x0, y0, w, h, cells);
    tk::Free(cells);
    tk::Free(row0);
}

// Dialogs.

int TDialog::KeyEvent(uint16_t key, uint16_t shift)
{
    // The focused control and an open menu come first, so a control that uses Tab, Esc or the
    // arrows itself keeps them from moving the focus.
    if (TBaseWindow::KeyEvent(key, shift))
        return 1;
    // Sends a question to the enabled children and focuses the one returned in found.
    auto query = [&](uint16_t code) {
        TEvent e;
        SendEvent(e, this, code, kindEnabledChildren, this);
        Focus(e.found);
        return 1;
    };
    switch (key) {
    case kbTab:
        return query(cmFirstControl);
    case kbShiftTab:
        return query(cmPreviousControl);
    case kbEsc:
        PostMessage(this, cmClose, kindTarget, this);
        return 1;
    case kbLeft:
    case kbRight:
    case kbUp:
    case kbDown: {
        // One event carries the search through all its passes: the focused control fills in its
        // place, the limits are worked out, then a near and, failing that, a far candidate is
        // sought. Without a focused control to start from, the first control is taken.
        TEvent e;
        e.key = int16_t(key);
        if (!SendEvent(e, this, cmFocusRect, kindDown, this) || !e.found)
            return query(cmFirstControl);
        TView *from = e.found;
        // Cleared because it still holds the starting control, and a value left here would look
        // like a result.
        e.found = nullptr;
        e.limits[0] = -32768;
        e.limits[1] = 32767;
        SendEvent(e, this, cmFocusLimits, kindEnabledChildren, this);
        e.best = 0;
        SendEvent(e, this, cmFocusNear, kindEnabledChildren, this);
        if (!e.found)
            SendEvent(e, this, cmFocusFar, kindEnabledChildren, this);
        if (e.found && e.found != from)
            Focus(e.found);
        return 1;
    }
    }
    // Lets through characters that are plain or have only Alt: Alt with s is 0x873, whose high
    // byte 8 is masked away. Named keys such as kbF1, 0x104, and those with Shift or Ctrl flags
    // fail the test.
    if (((key >> 8) & ~0x08) == 0) {
        uint8_t c = NormaliseKey(key & 0xFF);
        if (c) {
            TEvent e;
            e.key = c;
            SendEvent(e, this, cmHotKey, kindEnabledChildren, this);
            if (e.found) {
                Focus(e.found);
                return 1;
            }
        }
    }
    return 0;
}

int TDialog::HandleEvent(TEvent &e)
{
    switch (e.code) {
    case cmInserted: {
        if (e.target != this && e.sender != this)
            break; // a child of someone else
        // Once inserted, the dialog drops its old current view and starts at its first control.
        SetCurrent(nullptr);
        TEvent q;
        SendEvent(q, this, cmFirstControl, kindEnabledChildren, this);
        Focus(q.found);
        break;
    }
    case cmFocusedDisabled:
        // Focus moves only if the current control is missing or is itself the disabled one.
        if (!current || current->disabled) {
            TEvent q;
            SendEvent(q, this, cmFirstControl, kindEnabledChildren, this);
            Focus(q.found);
        }
        return 1;
    case cmWhichDialog:
        e.found = this;
        return 1;
    }
    return TBaseWindow::HandleEvent(e);
}

int TModalDialog::HandleEvent(TEvent &e)
{
    // These codes end the modal loop and go no further, so the window's own handling cannot
    // destroy the dialog while Execute still needs it.
    if (e.code >= cmEndFirst && e.code <= cmEndLast) {
        EndModal(this, e.code);
        return 1;
    }
    return TDialog::HandleEvent(e);
}

uint16_t TModalDialog::Execute()
{
    // Reset on each run, so a loop that ends without EndModal reports cmClose and the same dialog
    // can be run again.
    result = cmClose;
    TApplication *app = tk::application;
    if (!app)
        return result;
    // The order matters: the other views are disabled before the dialog is inserted, so it alone
    // stays enabled, and it is removed before they are enabled again. It is removed, not
    // destroyed, so the caller still owns it.
    DisableChildren(app);
    InsertCentred(app, this);
    ++tk::modal_depth;
    RunLoop(app);
    --tk::modal_depth;
    app->Remove(this);
    EnableChildren(app);
    return result;
}

void EndModal(TModalDialog *dialog, uint16_t code)
{
    // The code is stored even when the dialog is not shown; the application's loop is stopped only
    // when it is.
    dialog->result = code;
    if (IsShown(dialog) && tk::application)
        tk::application->done = 1;
}

// The window resizer.

TWindowResizer::TWindowResizer(TBaseWindow *w, int16_t m)
    : TView(0, 0), label(this, [](TView *v) { InvalidateView(v); }), window(w), mode(m),
      start_x(w->x), start_y(w->y), start_width(w->width), start_height(w->height)
{
    // The box is sized from its label, with a border and a blank column at each side and a border
    // row above and below: a text 6 wide and 1 high gives 10 by 3. The window's place and size
    // were saved above for Esc.
    label.SetText(m ? "\aR\aesize" : "\aM\aove");
    int16_t tw, lines;
    TextExtent(label, tw, lines);
    width = int16_t(tw + 4);
    height = int16_t(lines + 2);
}

void TWindowResizer::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    // The whole box is composed first and the visible piece copied out of it afterwards, so
    // clipping does not disturb the layout of the label.
    size_t n = size_t(width) * size_t(height);
    auto *all = static_cast<uint16_t *>(tk::Allocate(n * 2));
    auto *cells = static_cast<uint16_t *>(tk::Allocate(size_t(w) * size_t(h) * 2));
    if (all && cells) {
        uint16_t frame = Attribute(this, 3, 0), text = Attribute(this, 1, 0);
        bool font = tk::font_mode;
        for (int16_t Y = 0; Y < height; ++Y)
            for (int16_t X = 0; X < width; ++X) {
                bool left = X == 0, right = X == width - 1;
                uint16_t c = uint16_t(text | 0x20);
                if (Y == 0)
                    c = uint16_t(frame | (font ? (left    ? 0x80B
                                                  : right ? 0x80C
                                                          : 0x805)
                                               : (left || right ? 0xDB : 0xDF)));
                else if (Y == height - 1)
                    c = uint16_t(frame | (font ? (left    ? 0x80F
                                                  : right ? 0x810
                                                          : 0x806)
                                               : (left || right ? 0xDB : 0xDC)));
                else if (left || right)
                    c = uint16_t(frame | (font ? (left ? 0x809 : 0x80A) : 0xDB));
                all[Y * width + X] = c;
            }
        auto *t = static_cast<uint16_t *>(tk::Allocate(size_t(width) * size_t(height) * 2));
        // The label needs at least one cell inside the border. It is drawn into its own buffer and
        // copied in from row 1, column 2; without that buffer the box appears unlabelled.
        if (t && width > 4 && height > 2) {
            DrawText(label, t, 0, 0, int16_t(width - 4), int16_t(height - 2), int16_t(width - 4),
                     text, text, text);
            for (int16_t Y = 0; Y < height - 2; ++Y)
                for (int16_t X = 0; X < width - 4; ++X)
                    all[(Y + 1) * width + X + 2] = t[Y * (width - 4) + X];
        }
        tk::Free(t);
        for (int16_t row = 0; row < h; ++row)
            for (int16_t col = 0; col < w; ++col)
                cells[row * w + col] = all[(y0 + row) * width + x0 + col];
        PutCells(this, x0, y0, w, h, cells);
    }
    tk::Free(all);
    tk::Free(cells);
}

int TWindowResizer::KeyEvent(uint16_t key, uint16_t)
{
    int16_t d = 0;
    switch (key) {
    case kbLeft:
    case kbUp:
        d = -1;
        break;
    case kbRight:
    case kbDown:
        d = 1;
        break;
    case kbEnter:
    case ' ':
        // Taking the focus away makes the cmLostFocus case below destroy this resizer, so no
        // member may be used after Select. The window already has its new place, as each arrow key
        // acts at once.
        Select(window);
        return 1;
    case kbEsc:
        // Restores the saved values directly, not through MoveResize, so its limits cannot alter
        // them. This must come before Select, which ends the resizer.
        MoveTo(window, start_x, start_y);
        window->Resize(start_width, start_height);
        Select(window);
        return 1;
    default:
        return 0;
    }
    bool across = key == kbLeft || key == kbRight;
    // Each key press moves the window, or its right or bottom edge, by one cell.
    if (mode == 0)
        MoveResize(window, across ? d : 0, across ? 0 : d, 0, 0);
    else
        MoveResize(window, 0, 0, across ? d : 0, across ? 0 : d);
    return 1;
}

int TWindowResizer::HandleEvent(TEvent &e)
{
    if (e.code == cmLostFocus) {
        // The pointer is copied first because the member is gone after Destroy. The refresh then
        // replaces the window's -1 in active with its true focus state.
        TBaseWindow *w = window;
        Destroy(this);
        SendMessage(w, cmRefreshActive, kindAllChildren, w);
        return 1;
    }
    return TView::HandleEvent(e);
}
