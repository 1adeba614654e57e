// Controls and the dialog's focus rules, push buttons, button rows and the
// message box.
#include "widgets.h"

#include <cstring>

namespace
{

TView *dialog_of(TView *v)
{
    TEvent e;
    SendEvent(e, v, cmWhichDialog, kindUp, v);
    return e.found;
}

// The control's face rectangle in absolute coordinates.
void face_of(TControl *c, int16_t r[4])
{
    int16_t x = c->x, y = c->y;
    for (TView *v = c->owner; v; v = v->owner) {
        x = int16_t(x + v->x);
        y = int16_t(y + v->y);
    }
    r[0] = int16_t(x + c->InsetLeft());
    r[1] = int16_t(y + c->InsetTop());
    r[2] = int16_t(x + c->width - c->InsetRight());
    r[3] = int16_t(y + c->height - c->InsetBottom());
}

// Turns a direction into "up": every rectangle mapped the same way.
void map_up(int16_t direction, const int16_t in[4], int16_t out[4])
{
    int16_t x0 = in[0], y0 = in[1], x1 = in[2], y1 = in[3];
    switch (direction) {
    case kbDown:
        out[0] = x0, out[1] = int16_t(-y1), out[2] = x1, out[3] = int16_t(-y0);
        break;
    case kbLeft:
        out[0] = y0, out[1] = x0, out[2] = y1, out[3] = x1;
        break;
    case kbRight:
        out[0] = y0, out[1] = int16_t(-x1), out[2] = y1, out[3] = int16_t(-x0);
        break;
    default:
        out[0] = x0, out[1] = y0, out[2] = x1, out[3] = y1;
        break;
    }
}

} // namespace

void Focus(TView *v)
{
    if (v)
        SendMessage(v, cmFocusMe, kindUp, v);
}

int TControl::MouseEvent(TMouseRecord &r)
{
    static const uint16_t presses[] = {8, 64, 512, 32, 256, 2048};
    for (uint16_t p : presses)
        if (r.kind == p && r.x >= InsetLeft() && r.x < width - InsetRight() && r.y >= InsetTop() &&
            r.y < height - InsetBottom()) {
            Focus(this);
            break;
        }
    return 0;
}

int TControl::KeyEvent(uint16_t key, uint16_t)
{
    if (key == kbEnter) {
        if (TView *d = dialog_of(this))
            PostMessage(this, cmDefaultAction, kindEnabledChildren, d);
        return 1;
    }
    return 0;
}

int TControl::HandleEvent(TEvent &e)
{
    switch (e.code) {
    case cmReceivedFocus:
        if (TView *d = dialog_of(this))
            PostMessage(this, cmControlFocused, kindEnabledChildren, d);
        InvalidateView(this);
        return 0;
    case cmLostFocus:
        if (TView *d = dialog_of(this)) {
            PostMessage(this, cmControlUnfocused, kindAllChildren, d);
            if (disabled)
                PostMessage(this, cmFocusedDisabled, kindTarget, d);
        }
        InvalidateView(this);
        return 0;
    case cmFirstControl:
        if (e.found && e.flag) {
            e.found = this;
            return 1;
        }
        if (!e.found)
            e.found = this;
        e.flag = int16_t(IsFocused(this));
        return 0;
    case cmPreviousControl:
        if (IsFocused(this)) {
            if (e.kind == kindDown) {
                e.found = this;
                return 1;
            }
            return e.found ? 1 : 0; // the one before, or (when first) the last one
        }
        if (e.kind != kindDown)
            e.found = this;
        return 0;
    case cmHotKey:
        if (hot_key && hot_key == e.key) {
            e.found = this;
            return 1;
        }
        return 0;
    case cmFocusMe:
        Select(this);
        return TView::HandleEvent(e);
    case cmFocusRect: {
        int16_t r[4];
        face_of(this, r);
        map_up(e.key, r, e.rect);
        e.found = this;
        return 1;
    }
    case cmFocusLimits:
    case cmFocusNear:
    case cmFocusFar: {
        if (IsFocused(this))
            return 0;
        int16_t face[4], r[4];
        face_of(this, face);
        map_up(e.key, face, r);
        const int16_t *R = e.rect;
        if (e.code == cmFocusLimits) {
            if (r[1] < R[3] && R[1] < r[3]) { // rows overlap
                if (r[2] <= R[0] && r[2] > e.limits[0])
                    e.limits[0] = r[2];
                if (r[0] >= R[2] && r[0] < e.limits[1])
                    e.limits[1] = r[0];
            }
            return 0;
        }
        if (r[3] > R[1] || r[0] < e.limits[0] || r[2] > e.limits[1])
            return 0; // not wholly above, or beyond the limits
        int32_t distance = R[1] - r[3];
        if (e.code == cmFocusNear) {
            if (!(r[0] < R[2] && R[0] < r[2]))
                return 0;
        } else {
            distance += R[0] > r[2] ? R[0] - r[2] : r[2] - R[0];
        }
        TControl *best = static_cast<TControl *>(e.found);
        if (!best || distance < e.best || (distance == e.best && r[0] < e.command)) {
            e.found = this;
            e.best = distance;
            e.command = r[0];
        }
        return 0;
    }
    }
    return TView::HandleEvent(e);
}

TTextControl::TTextControl(uint16_t cmd, const char *t, int16_t w, int16_t h)
    : TControl(w, h), command(cmd),
      text(this, [](TView *v) { static_cast<TTextControl *>(v)->TextChanged(); })
{
    text.SetText(t);
    hot_key = NormaliseKey(HotKeyOf(text));
}

void TTextControl::TextChanged()
{
    hot_key = NormaliseKey(HotKeyOf(text));
    InvalidateView(this);
}

int TTextControl::KeyEvent(uint16_t key, uint16_t shift)
{
    if (key == ' ') {
        Press();
        return 1;
    }
    return TControl::KeyEvent(key, shift);
}

int TTextControl::HandleEvent(TEvent &e)
{
    int r = TControl::HandleEvent(e);
    switch (e.code) {
    case cmEnableCommand:
        if (e.command == int16_t(command))
            e.flag ? Enable(this) : Disable(this);
        return 0;
    case cmFindCommand:
        if (e.command == int16_t(command)) {
            e.found = this;
            return 1;
        }
        return r;
    case cmHotKey:
        if (r)
            Press();
        return r;
    }
    return r;
}

namespace
{
int16_t button_width(const char *t)
{
    TString s(t);
    int16_t w, lines;
    TextExtent(s, w, lines);
    return int16_t(w + 6);
}
int16_t button_height(const char *t)
{
    TString s(t);
    int16_t w, lines;
    TextExtent(s, w, lines);
    return int16_t(lines + 2);
}
uint16_t focused_identity(TView *button)
{
    TView *d = dialog_of(button);
    if (!d)
        return 0;
    TEvent e;
    SendEvent(e, button, cmPreviousControl, kindDown, d);
    return e.found ? static_cast<TControl *>(e.found)->identity : 0;
}
} // namespace

TButton::TButton(uint16_t cmd, const char *t)
    : TTextControl(cmd, t, button_width(t), button_height(t))
{
    identity = cmButtonIdentity;
}

TButton::~TButton()
{
    StopViewTimer(this);
}

void TButton::Press()
{
    if (mouse_down) {
        PostMessage(this, command, kindUp, this);
        return;
    }
    if (key_pending)
        return;
    previous_focus = nullptr;
    if (TView *d = dialog_of(this)) {
        TEvent e;
        SendEvent(e, this, cmPreviousControl, kindDown, d);
        previous_focus = e.found;
    }
    Focus(this);
    pressed = 1;
    InvalidateView(this);
    StartViewTimer(this, 200);
    key_pending = 1;
}

int TButton::HandleEvent(TEvent &e)
{
    switch (e.code) {
    case cmTimer:
        if (pressed) {
            pressed = 0;
            InvalidateView(this);
            StartViewTimer(this, 150);
        } else if (key_pending) {
            PostMessage(this, command, kindUp, this);
            key_pending = 0;
            if (previous_focus && previous_focus != this && previous_focus->owner)
                Focus(previous_focus);
        }
        return 1;
    case cmLostFocus:
        if (key_pending) {
            StopViewTimer(this);
            key_pending = 0;
        }
        pressed = 0;
        mouse_down = 0;
        break;
    case cmDisabledChanged:
        if (disabled)
            default_look = 0;
        else
            default_look = DefaultIdentity() == focused_identity(this);
        InvalidateView(this);
        return 0;
    case cmControlFocused:
        if (e.sender && DefaultIdentity() == static_cast<TControl *>(e.sender)->identity) {
            default_look = 1;
            InvalidateView(this);
            return 1;
        }
        return 0;
    case cmControlUnfocused:
        if (default_look) {
            default_look = 0;
            InvalidateView(this);
        }
        return 0;
    case cmDefaultAction:
        if (default_look) {
            Press();
            return 1;
        }
        return 0;
    }
    return TTextControl::HandleEvent(e);
}

int TButton::KeyEvent(uint16_t key, uint16_t shift)
{
    if (key == kbEnter) {
        Press();
        return 1;
    }
    return TTextControl::KeyEvent(key, shift);
}

int TButton::MouseEvent(TMouseRecord &r)
{
    TControl::MouseEvent(r);
    bool press = r.kind == 8 || r.kind == 64 || r.kind == 512;
    int16_t last = int16_t(tk::font_mode || press ? width - 2 : width - 1);
    bool inside = r.x >= 1 && r.x <= last && r.y >= 1 && r.y <= height - 2;
    if (r.kind == mouseMove && mouse_down) {
        if (pressed != int16_t(inside)) {
            pressed = inside;
            InvalidateView(this);
        }
    } else if (press && inside) {
        pressed = 1;
        mouse_down = 1;
        InvalidateView(this);
    } else if ((r.kind == 16 || r.kind == 128 || r.kind == 1024 || r.kind == mouseLeave) &&
               mouse_down) {
        if (inside && r.kind != mouseLeave)
            PostMessage(this, command, kindUp, this);
        pressed = 0;
        mouse_down = 0;
        InvalidateView(this);
    }
    return inside ? 102 : 1;
}

// The face: a blank row, the face row with its shadow on the right, the
// shadow row; pressed, the face moves one column right and loses its
// shadow.  Focus arrows stand beside a focused button.
void TButton::Draw()
{
    int16_t x0, y0, w, h;
    ClipExtent(this, x0, y0, w, h);
    if (w <= 0 || h <= 0)
        return;
    size_t n = size_t(width) * size_t(height);
    auto *all = static_cast<uint16_t *>(tk::Allocate(n * 2));
    auto *line = static_cast<uint16_t *>(tk::Allocate(size_t(width) * 2));
    if (!all || !line) {
        tk::Free(all);
        tk::Free(line);
        return;
    }
    bool focused = IsFocused(this);
    int16_t fi = 34, fj = 19, hi = 35;
    if (disabled)
        fi = 43, fj = 42, hi = 43;
    else if (focused)
        fi = 37, fj = 36, hi = 38;
    else if (default_look)
        fi = 40, fj = 39, hi = 41;
    uint16_t face = Attribute(this, fi, fj), hot = Attribute(this, hi, fj);
    uint16_t shadow = Attribute(this, 20, 0), shadow2 = Attribute(this, 21, 0);
    bool font = tk::font_mode;
    for (size_t i = 0; i < n; ++i)
        all[i] = uint16_t(shadow | 0x20);
    int16_t shift = pressed ? 1 : 0;
    int16_t face_w = int16_t(width - 3); // columns 1 .. width - 3
    for (int16_t row = 1; row < height - 1; ++row) {
        uint16_t *r = all + row * width;
        DrawText(text, line, 0, int16_t(row - 1), face_w, 1, face_w, face, hot, face);
        for (int16_t c = 0; c < face_w; ++c)
            r[1 + shift + c] = line[c];
        if (font) {
            r[1 + shift] = uint16_t(face | (shift ? 0x815 : 0x813));
            r[face_w + shift] = uint16_t(face | (shift ? 0x816 : 0x814));
        }
        if (!shift)
            r[width - 2] = font ? uint16_t(shadow2 | 0x802) : uint16_t(shadow2 | 0xDC);
        if (focused && !disabled) {
            r[0] = uint16_t(shadow | 0x10);
            r[width - 1] = uint16_t(shadow | 0x11);
        }
    }
    if (!shift) {
        uint16_t *r = all + (height - 1) * width;
        for (int16_t c = 2; c < width - 1; ++c)
            r[c] = font ? uint16_t(shadow2 | 0x808) : uint16_t(shadow2 | 0xDF);
        if (font)
            r[1] = uint16_t(shadow2 | 0x807);
    }
    auto *cells = static_cast<uint16_t *>(tk::Allocate(size_t(w) * size_t(h) * 2));
    if (cells) {
        for (int16_t row = 0; row < h; ++row)
            for (int16_t c = 0; c < w; ++c)
                cells[row * w + c] = all[(y0 + row) * width + x0 + c];
        PutCells(this, x0, y0, w, h, cells);
    }
    tk::Free(cells);
    tk::Free(all);
    tk::Free(line);
}

void LayoutButtons(TGroup *group, int16_t x, int16_t y, int16_t min_width, int16_t max_width,
                   int16_t &width, int16_t &height, const uint16_t *codes, int count,
                   int default_index, const char *const *texts)
{
    width = min_width < max_width ? min_width : max_width;
    height = 0;
    if (count <= 0 || max_width <= 6)
        return;
    auto **buttons = static_cast<TButton **>(tk::Allocate(sizeof(TButton *) * size_t(count)));
    if (!buttons)
        return;
    uint16_t command = cmButtonBase;
    int16_t bw = 0, bh = 0;
    for (int i = 0; i < count; ++i) {
        command = codes ? codes[i] : uint16_t(command + 1);
        buttons[i] = i == default_index ? new TDefaultButton(command, texts[i])
                                        : new TButton(command, texts[i]);
        if (!buttons[i]) {
            for (int k = 0; k < i; ++k)
                Destroy(buttons[k]);
            tk::Free(buttons);
            return;
        }
        bw = buttons[i]->width > bw ? buttons[i]->width : bw;
        bh = buttons[i]->height > bh ? buttons[i]->height : bh;
    }
    bw = bw < max_width ? bw : max_width;
    int16_t rows = int16_t((count - 1) / (max_width / bw) + 1);
    int16_t per_row = int16_t((count - 1) / rows + 1);
    width = int16_t(bw * per_row > width ? bw * per_row : width);
    height = int16_t(rows * bh);
    int16_t cell = int16_t(width / per_row);
    int16_t pad = int16_t(cell / (per_row > 1 ? 2 : 4) - bw + 3);
    if (pad < 0)
        pad = 0;
    int16_t button_w = int16_t(bw + (pad & ~1));
    for (int i = 0; i < count; ++i)
        buttons[i]->Resize(button_w, bh);
    int i = 0;
    for (int16_t row = 0; row < rows; ++row) {
        int16_t n = row == rows - 1 ? int16_t(count - per_row * (rows - 1)) : per_row;
        int16_t margin = int16_t((width - button_w - cell * (n - 1)) / 2);
        int16_t left = int16_t(x + margin);
        int16_t step = n == 2 ? int16_t(width - button_w - 2 * margin) : cell;
        for (int16_t k = 0; k < n; ++k, ++i)
            group->Insert(buttons[i], int16_t(left + k * step), y, nullptr);
        y = int16_t(y + bh);
    }
    tk::Free(buttons);
}

int MessageBox(const char *title, const char *text, int count, const char *const *texts)
{
    TApplication *app = tk::application;
    if (count <= 0 || !app)
        return -1;
    auto *dialog = new TModalDialog(0, 0, title);
    if (!dialog)
        return -1;
    int16_t width = int16_t(std::strlen(title ? title : "") + 4 + (tk::font_mode ? 0 : 2));
    int16_t height = 1;
    TStatic *s = nullptr;
    if (text && *text && (s = new TStatic(text))) {
        dialog->Insert(s, 2, 2, nullptr);
        if (s->width + 2 > width)
            width = int16_t(s->width + 2);
        height = int16_t(s->height + 2);
    }
    int16_t w = 0, bh = 0;
    LayoutButtons(dialog, 1, height, width, int16_t(app->width - 2), w, bh, nullptr, count, -1,
                  texts);
    int result = -1;
    if (bh > 0) {
        dialog->Resize(int16_t(w + 2), int16_t(height + bh + 1));
        if (s)
            s->Resize(int16_t(w - 2), s->height);
        int code = dialog->Execute() - 32068;
        result = code >= 0 && code < count ? code : -1;
    }
    Destroy(dialog);
    return result;
}
