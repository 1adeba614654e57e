// Key names and popup menus.
#include "widgets.h"

#include <cstdio>
#include <cstring>

namespace
{

// Runs popup menus as a chain of views in one owner group, where each menu knows its parent and
// its open submenu. Keys and mouse events change the selection through MenuSelect, which also
// opens and closes submenus; choosing a plain item posts its command to the target and then tears
// the chain down. Parent and submenu links must be cut before either end is destroyed, since the
// destructor follows both. The menu that last received focus is remembered here until it goes
// away. The same key naming serves to measure the key column and to draw it.
TMenu *open_popup = nullptr;

// Affects measuring and drawing. Selection looks at bit 0 alone, so a line that must be skipped
// needs that bit as well.
bool separator(const TMenuItem *i)
{
    return (i->flags & 2) != 0;
}
bool selectable(const TMenuItem *i)
{
    return !(i->flags & 1);
}

void text_of(const TMenuItem *i, TString &s)
{
    if (i->flags & 4)
        s.SetWideText(static_cast<const uint16_t *>(i->text));
    else
        s.SetText(static_cast<const char *>(i->text));
}

// The list ends at the first item with null text, so even a separator needs a text pointer.
int count_of(const TMenuItem *items)
{
    int n = 0;
    while (items[n].text)
        ++n;
    return n;
}

// Climbs from v through the parents, so it is true for the menu itself and for submenus below it.
// A null view, or one that is not a menu, gives false.
bool in_chain(TView *v, TMenu *menu)
{
    for (TMenu *m = dynamic_cast<TMenu *>(v); m; m = m->parent)
        if (m == menu)
            return true;
    return false;
}

} // namespace

// The buffer must hold 32 bytes. Bits 400h, 800h and 200h give the prefixes and the low nine bits
// the key: 50Ah is Ctrl plus 10Ah, names[10], so "Ctrl-F7". Control codes and 7Fh appear as
// numbers, such as "<127>".
void KeyName(uint16_t code, char *buffer)
{
    static const char *const names[] = {
        "BackSpace", "Tab",  "Enter", "Esc",   "F1",  "F2",   "F3",  "F4",    "F5",   "F6",
        "F7",        "F8",   "F9",    "F10",   "F11", "F12",  "Ins", "Del",   "Home", "End",
        "PgUp",      "PgDn", "Left",  "Right", "Up",  "Down", "[5]", "Shift", "Ctrl", "Alt"};
    buffer[0] = 0;
    if (code & 0x400)
        std::strcat(buffer, "Ctrl-");
    if (code & 0x800)
        std::strcat(buffer, "Alt-");
    if (code & 0x200)
        std::strcat(buffer, "Shift-");
    unsigned n = code & 0x1FF;
    size_t at = std::strlen(buffer);
    if (n >= 0x100 && n <= 0x11D)
        std::strcat(buffer, names[n - 0x100]);
    else if (n == 0x20)
        std::strcat(buffer, "Space");
    else if (n < 0x100 && (n & 0xE0) && n != 0x7F) {
        buffer[at] = char(n);
        buffer[at + 1] = 0;
    } else
        std::snprintf(buffer + at, 32 - at, "<%u>", n);
}

// The item table is kept by pointer, not copied, so it must outlive the menu.
TMenu::TMenu(const TMenuItem *i, TView *t, TMenu *p) : TView(0, 0), items(i), parent(p), target(t)
{
    bool submenus = false;
    int n = count_of(items);
    for (int k = 0; k < n; ++k) {
        const TMenuItem *it = &items[k];
        if (separator(it))
            continue;
        TString s;
        text_of(it, s);
        int16_t w, lines;
        TextExtent(s, w, lines);
        text_column = w > text_column ? w : text_column;
        if (it->submenu) {
            submenus = true;
        } else if (tk::application) {
            int key = tk::application->LookupPair(it->command);
            if (key >= 0) {
                char name[32];
                KeyName(uint16_t(key), name);
                int16_t len = int16_t(std::strlen(name));
                key_column = len > key_column ? len : key_column;
            }
        }
    }
    // With a widest text of 10 and a longest key name of 6, text_column becomes 14 and the width
    // 14 + 6 + 2 = 22. Draw then puts key names in columns 15 to 20, just inside the frame.
    text_column = int16_t(text_column + 2);
    if (submenus)
        key_column = int16_t(key_column + 1);
    if (key_column)
        text_column = int16_t(text_column + 2);
    width = int16_t(text_column + key_column + 2);
    height = int16_t(n + 2);
}

TMenu::~TMenu()
{
    if (open_submenu) {
        // The link is cut first so that the submenu's destructor does not reach back into this
        // menu.
        open_submenu->parent = nullptr;
        Destroy(open_submenu);
    }
    if (parent && parent->open_submenu == this)
        parent->open_submenu = nullptr;
    if (open_popup == this)
        open_popup = nullptr;
    if (auto *w = dynamic_cast<TBaseWindow *>(target))
        if (w->popup == this)
            w->popup = nullptr;
}

void MenuSelect(TMenu *m, const TMenuItem *item)
{
    if (item && !selectable(item))
        item = nullptr;
    // Choosing the selected item again just closes its submenu and keeps the selection.
    if (item && item == m->selected) {
        CloseSubmenus(m);
        return;
    }
    if (m->open_submenu) {
        // No item under the mouse leaves an open submenu and its parent item as they are, so the
        // pointer can cross to the submenu.
        if (!item)
            return;
        CloseSubmenus(m);
    }
    m->selected = item;
    InvalidateView(m);
    if (item && item->submenu && IsShown(m) && m->owner) {
        if (auto *sub = new TMenu(item->submenu, m->target, m)) {
            int16_t sx, sy;
            // The submenu goes into the same owner as this menu, so its position is in the owner's
            // coordinates.
            m->PlaceSubmenu(sub, m->owner->width, m->owner->height, sx, sy);
            m->open_submenu = sub;
            m->owner->Insert(sub, sx, sy, nullptr);
        }
    }
    // The focus follows the selection: a menu with an item takes it, and a submenu left without
    // one hands it back to its parent.
    if (item) {
        if (!IsFocused(m))
            Select(m);
    } else if (IsFocused(m) && m->parent) {
        Select(m->parent);
    }
}

void CloseSubmenus(TMenu *m)
{
    if (TMenu *sub = m->open_submenu) {
        // Both links are cleared before Destroy, so the submenu's destructor leaves m alone.
        // Deeper submenus go with it through that destructor.
        m->open_submenu = nullptr;
        sub->parent = nullptr;
        Destroy(sub);
        // Focus is taken back only if the owner is left with no current view; one chosen meanwhile
        // keeps it.
        if (m->owner && !m->owner->current)
            Select(m);
    }
}

// Submenus are siblings in the owner, not children of m, so the notice goes to all the owner's
// children to reach the whole chain.
void CloseAll(TMenu *m)
{
    TView *target = m->target;
    TGroup *owner = m->owner;
    SendMessage(m, cmRefreshActive, kindAllChildren, target);
    if (owner)
        SendMessage(m, cmMenuTearDown, kindAllChildren, owner);
}

void Activate(TMenu *m)
{
    if (m->selected && !m->selected->submenu) {
        // The command is posted before the teardown, while the menu and its selection still exist.
        PostMessage(m, m->selected->command, kindUp, m->target);
        CloseAll(m);
    }
}

void MenuEnter(TMenu *m)
{
    if (!m->selected)
        return;
    if (m->selected->submenu) {
        if (!m->open_submenu)
            MenuSelect(m, nullptr), MenuSelect(m, m->selected);
        if (TMenu *sub = m->open_submenu) {
            MenuSelect(sub, NextItem(sub));
            Select(sub);
        }
    } else {
        Activate(m);
    }
}

const TMenuItem *NextItem(TMenu *m)
{
    int n = count_of(m->items);
    if (!n)
        return nullptr;
    // With nothing selected, -1 makes the search begin at item 0. With 5 items and item 4
    // selected, (4 + 1 + 5) % 5 wraps to 0. The last step tries the selected item itself; null
    // means none is selectable.
    int from = m->selected ? int(m->selected - m->items) : -1;
    for (int k = 1; k <= n; ++k) {
        const TMenuItem *it = &m->items[(from + k + n) % n];
        if (selectable(it))
            return it;
    }
    return nullptr;
}

const TMenuItem *PreviousItem(TMenu *m)
{
    int n = count_of(m->items);
    if (!n)
        return nullptr;
    int from = m->selected ? int(m->selected - m->items) : 0;
    for (int k = 1; k <= n; ++k) {
        // The difference can be as low as -n, and adding 2 * n keeps the remainder positive. With
        // 5 items and no selection, (0 - 1 + 10) % 5 starts at item 4.
        const TMenuItem *it = &m->items[(from - k + 2 * n) % n];
        if (selectable(it))
            return it;
    }
    return nullptr;
}

// With an item selected, this amounts to closing its submenu.
void TMenu::Reselect()
{
    MenuSelect(this, selected);
}
// Passes the key up to the top of the chain; a menu without a parent answers 0, not handled.
int TMenu::MoveAcross(uint16_t key)
{
    return parent ? parent->MoveAcross(key) : 0;
}
int TMenu::AltKey(uint16_t key)
{
    return parent ? parent->AltKey(key) : 0;
}

void TMenu::PlaceSubmenu(TMenu *sub, int16_t room_width, int16_t room_height, int16_t &sx,
                         int16_t &sy)
{
    int row = selected ? int(selected - items) + 1 : 1;
    // The submenu shares one frame column with this menu. At x 60, width 15, a submenu 12 wide
    // would end at 86 in a room of 80, so it flips to 60 - 12 + 1 = 49.
    sx = int16_t(x + width - 1);
    if (sx + sub->width > room_width)
        sx = int16_t(x - sub->width + 1);
    if (sx + sub->width > room_width)
        sx = int16_t(room_width - sub->width);
    // The test against 0 comes last, so a submenu wider than the room starts at the left edge and
    // loses its right side.
    if (sx < 0)
        sx = 0;
    // One row higher than the selected item, because of the frame: the submenu's first item then
    // lines up with it.
    sy = int16_t(y + row - 1);
    if (sy + sub->height > room_height)
        sy = int16_t(room_height - sub->height);
    if (sy < 0)
        sy = 0;
}

int TMenu::KeyEvent(uint16_t key, uint16_t)
{
    int n = count_of(items);
    switch (key) {
    case kbLeft:
        if (parent) {
            // CloseSubmenus destroys this very menu, so the parent is held in a local and no
            // member is used afterwards. It gets the focus first.
            TMenu *p = parent;
            Select(p);
            CloseSubmenus(p);
            return 1;
        }
        return MoveAcross(key);
    case kbRight:
        if (open_submenu) {
            Select(open_submenu);
            MenuSelect(open_submenu, NextItem(open_submenu));
            return 1;
        }
        return MoveAcross(key);
    case kbUp:
        MenuSelect(this, PreviousItem(this));
        return 1;
    case kbDown:
        MenuSelect(this, NextItem(this));
        return 1;
    case kbEnter:
        MenuEnter(this);
        return 1;
    case kbEsc:
        CloseAll(this);
        return 1;
    case kbHome:
    case kbEnd:
        for (int k = 0; k < n; ++k) {
            // Home searches from the front and End from the back, both stopping at the first
            // selectable item.
            const TMenuItem *it = &items[key == kbHome ? k : n - 1 - k];
            if (selectable(it)) {
                MenuSelect(this, it);
                break;
            }
        }
        return 1;
    }
    if ((key >> 8) == 0) {
        uint8_t want = NormaliseKey(key);
        // A key that normalises to 0 matches nothing. If two items share a hot key, the first
        // selectable one wins.
        for (int k = 0; want && k < n; ++k) {
            const TMenuItem *it = &items[k];
            TString s;
            text_of(it, s);
            if (selectable(it) && NormaliseKey(HotKeyOf(s)) == want) {
                MenuSelect(this, it);
                MenuEnter(this);
                return 1;
            }
        }
        return 0;
    }
    if ((key >> 8) & 0x08)
        return AltKey(key);
    return 0;
}

int TMenu::MouseEvent(TMouseRecord &r)
{
    int n = count_of(items);
    const TMenuItem *under = nullptr;
    // Row 0 is the frame, so y = 3 is items[2]. Frame cells and places outside give null.
    if (r.y >= 1 && r.y <= height - 2 && r.x >= 1 && r.x <= width - 2 && r.y - 1 < n)
        under = &items[r.y - 1];
    // Leaving the menu keeps the selection, so an open submenu stays.
    if (r.kind != mouseLeave)
        MenuSelect(this, under);
    if (r.kind == mouseLeftRelease && selected && selected == under)
        MenuEnter(this);
    return 1;
}

int TMenu::HandleEvent(TEvent &e)
{
    switch (e.code) {
    case cmReceivedFocus:
        open_popup = this;
        return 0;
    case cmLostFocus:
        // Focus moving to a submenu of this menu must not close it; moving anywhere else closes
        // the whole chain. Once teardown has begun, reserved stops CloseAll from being started
        // again.
        if (!reserved && open_popup == this && !(owner && in_chain(owner->current, this)))
            CloseAll(this);
        return 0;
    case cmClosePopup:
        if (!reserved)
            CloseAll(this);
        return 1;
    case cmMenuTearDown:
        if (reserved)
            return 0; // already on its way out
        reserved = 1;
        if (open_popup == this)
            open_popup = nullptr;
        // The open submenu gets this notice itself.
        if (open_submenu) {
            // Without this cut the destructor would destroy the submenu a second time.
            open_submenu->parent = nullptr;
            open_submenu = nullptr;
        }
        Destroy(this);
        return 0;
    }
    return TView::HandleEvent(e);
}

void TMenu::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    size_t n = size_t(width) * size_t(height);
    auto *all = static_cast<uint16_t *>(tk::Allocate(n * 2));
    auto *line = static_cast<uint16_t *>(tk::Allocate(size_t(width) * 2));
    auto *cells = static_cast<uint16_t *>(tk::Allocate(size_t(w) * size_t(h) * 2));
    // If one buffer is missing nothing is drawn, and the others are still freed below. The line
    // buffer holds width - 2 cells, hence the width test.
    if (all && line && cells && width > 2) {
        bool font = tk::font_mode;
        uint16_t normal = Attribute(this, 28, 27), hot = Attribute(this, 29, 27);
        uint16_t chosen = Attribute(this, 32, 31), chosen_hot = Attribute(this, 33, 31);
        uint16_t off = Attribute(this, 30, 27), frame = Attribute(this, 34, 27);
        for (size_t i = 0; i < n; ++i)
            all[i] = uint16_t(normal | 0x20);
        int16_t W = width, H = height;
        for (int16_t X = 0; X < W; ++X) {
            bool edge = X == 0 || X == W - 1;
            // 800h is attribute bit 3, which selects the toolkit's glyphs; 80Bh is glyph 0Bh, the
            // top left corner. Without the font, code page 437 blocks stand in.
            all[X] = uint16_t(frame | (font ? (X == 0       ? 0x80B
                                               : X == W - 1 ? 0x80C
                                                            : 0x805)
                                            : (edge ? 0xDB : 0xDF)));
            all[(H - 1) * W + X] = uint16_t(frame | (font ? (X == 0       ? 0x80F
                                                             : X == W - 1 ? 0x810
                                                                          : 0x806)
                                                          : (edge ? 0xDB : 0xDC)));
        }
        for (int16_t k = 0; k < H - 2; ++k) {
            const TMenuItem *it = &items[k];
            uint16_t *row = all + (k + 1) * W;
            if (separator(it)) {
                for (int16_t X = 0; X < W; ++X)
                    row[X] = uint16_t(frame | (font ? (X == 0       ? 0x80D
                                                       : X == W - 1 ? 0x80E
                                                                    : 0x801)
                                                    : (X == 0 || X == W - 1 ? 0xDB : 0xC4)));
                continue;
            }
            bool sel = it == selected;
            uint16_t colour = !selectable(it) ? off : sel ? chosen : normal;
            uint16_t hot_colour = !selectable(it) ? off : sel ? chosen_hot : hot;
            TString s;
            text_of(it, s);
            int16_t tw, lines;
            TextExtent(s, tw, lines);
            DrawText(s, line, -1, 0, int16_t(W - 2), 1, tw, colour, hot_colour, colour);
            for (int16_t X = 0; X < W - 2; ++X)
                row[1 + X] = line[X];
            row[0] = uint16_t(frame | (font ? 0x809 : 0xDB));
            row[W - 1] = uint16_t(frame | (font ? 0x80A : 0xDB));
            if (it->submenu && W > 3) {
                // 10h is the right-pointing triangle of code page 437. 800h is not added here, as
                // toolkit glyph 10h is a frame corner.
                row[W - 3] = uint16_t(colour | 0x10);
            } else if (tk::application) {
                int key = tk::application->LookupPair(it->command);
                if (key >= 0) {
                    char name[32];
                    KeyName(uint16_t(key), name);
                    // A key assigned after the menu was measured may have a longer name; it is cut
                    // off before the right frame.
                    for (int16_t c = 0; name[c] && 1 + text_column + c < W - 1; ++c)
                        row[1 + text_column + c] = uint16_t(colour | uint8_t(name[c]));
                }
            }
            // Done last, since the rounded ends replace the first and last inner cells of the
            // finished row.
            if (font && sel) {
                uint16_t mark = Attribute(this, 34, 31);
                row[1] = uint16_t(mark | 0x817);
                row[W - 2] = uint16_t(mark | 0x818);
            }
        }
        // Copies just the visible part: a clip starting at column 3, row 1 of a menu 20 wide
        // begins with all[23].
        for (int16_t row = 0; row < h; ++row)
            for (int16_t col = 0; col < w; ++col)
                cells[row * w + col] = all[(y0 + row) * W + x0 + col];
        PutCells(this, x0, y0, w, h, cells);
    }
    tk::Free(all);
    tk::Free(line);
    tk::Free(cells);
}
