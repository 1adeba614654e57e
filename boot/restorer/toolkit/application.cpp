// The application: globals, timers on the BIOS clock, the palette, hot
// keys, the run loop and the dispatch of input.
#include "toolkit.h"

#include <array>

namespace tk
{
TApplication *application = nullptr;
TScreen *screen = nullptr;
TArea valid_region, screen_region;
uint32_t idle_stamp = 0;
TClip clip;
// Points at entry 0 of the layout in use inside the interleaved table, so entry i is at palette[5
// * i]. It is null, with palette_entries 0, when no palette is set.
const uint8_t *palette = nullptr;
int16_t palette_entries = 0;
int16_t font_mode = 0;
TView *under_mouse = nullptr;
// Head of the list of running timers, linked through next and ordered by deadline when they are
// inserted; only the head is tested for expiry.
TTimer *timers = nullptr;
int16_t modal_depth = 0;

// Pairs of key code and command, ended by 0xFFFF. KeyEvent searches by key and LookupPair by
// command, which returns the first key listed: 0x507 for cmClose.
const uint16_t default_hot_keys[] = {
    0x507, cmClose,         0x907, cmClose,      0x104, cmHelp,       0x501, cmNextWindow,
    0x901, cmNextWindow,    0x10D, cmClosePopup, 0x11D, cmClosePopup, 0x85F, cmSystemMenuKey,
    0x820, cmSystemMenuKey, 0xFFFF};
} // namespace tk

namespace
{

// The palette: 16 colour numbers (the font-mode adapter palette), then two
// interleaved tables of 106 entries with a stride of 5: from byte 16 the
// font-mode layout, from byte 17 the plain one.  A pair (i, j) is i on j in
// plain mode; in font mode the adapter takes the high nibble (entry i) as
// the background, so the font layout holds the same look with the roles
// swapped.
enum Colour : uint8_t {
    black,
    blue,
    green,
    cyan,
    red,
    magenta,
    brown,
    lightgrey,
    darkgrey,
    lightblue,
    lightgreen,
    lightcyan,
    lightred,
    lightmagenta,
    yellow,
    white
};

// In font mode: foregrounds are palette registers 0-7, backgrounds 0-15 of
// the adapter palette below.
uint8_t font_foreground(Colour c)
{
    // Gives the register among 0 to 7 that stands for the colour: yellow is 3, where the head of
    // the table holds 0x0E. Red has no register of its own there and shares 3.
    static const uint8_t map[16] = {0, 1, 2, 6, 3, 6, 3, 7, 5, 6, 2, 6, 3, 6, 3, 4};
    return map[c];
}
uint8_t font_background(Colour c)
{
    // Backgrounds can use all sixteen registers, so red gets 9, where the head holds 0x04.
    static const uint8_t map[16] = {0, 1, 2, 11, 9, 9, 3, 7, 5, 6, 10, 11, 12, 12, 3, 4};
    return map[c];
}

struct PaletteTable {
    // 16 head bytes and 106 entries of 5 bytes; entries that no pair sets stay zero.
    std::array<uint8_t, 546> bytes{};
    // Pair (i, j): plain fg on bg; in font mode entry j is the text colour
    // and entry i the background, so a highlight there is a background.
    void pair(int base, int i, int j, Colour fg, Colour bg, Colour font_fg, Colour font_bg)
    {
        // With base 3, i 1 and j 0, the plain colours go to bytes 37 and 32 and the font ones to
        // 36 and 31. Pairs that share j write the same two bytes again, so they must agree on bg
        // and font_fg or the last one wins.
        bytes[size_t(17 + 5 * (base + i))] = fg;
        // Three bits only: Attribute shifts this into the high nibble, where the top bit may mean
        // blinking in text mode.
        bytes[size_t(17 + 5 * (base + j))] = uint8_t(bg & 7);
        bytes[size_t(16 + 5 * (base + i))] = font_background(font_bg);
        bytes[size_t(16 + 5 * (base + j))] = font_foreground(font_fg);
    }
    PaletteTable()
    {
        static const uint8_t head[16] = {0x00, 0x01, 0x02, 0x0E, 0x0F, 0x08, 0x09, 0x07,
                                         0x00, 0x04, 0x0A, 0x0B, 0x0C, 0x08, 0x09, 0x07};
        std::copy(std::begin(head), std::end(head), bytes.begin());
        pair(0, 1, 0, lightgrey, blue, lightgrey, blue); // desktop
        pair(0, 2, 0, yellow, blue, lightgrey, cyan);
        // The bases keep the groups apart: window and menus share base 3 but use entries 0 to 10
        // and 27 to 34 of it, the resizer starts at 38, and dialogs with their buttons at 44.
        window(3);
        menus(3);
        pair(38, 1, 0, white, blue, white, blue); // window resizer
        pair(38, 3, 0, lightcyan, blue, white, blue);
        window(44); // dialogs
        buttons(44);
    }
    void window(int base)
    {
        pair(base, 1, 0, black, lightgrey, black, lightgrey);
        pair(base, 2, 0, red, lightgrey, black, white);
        pair(base, 7, 0, blue, lightgrey, black, lightgrey);
        pair(base, 3, 0, darkgrey, lightgrey, black, lightgrey);
        pair(base, 9, 8, white, blue, white, blue);
        pair(base, 10, 8, yellow, blue, white, blue);
        pair(base, 5, 4, lightgrey, black, lightgrey, darkgrey);
        pair(base, 6, 4, lightgrey, black, lightgrey, darkgrey);
    }
    void menus(int base)
    {
        pair(base, 28, 27, black, lightgrey, black, lightgrey);
        pair(base, 29, 27, red, lightgrey, black, white);
        pair(base, 30, 27, darkgrey, lightgrey, black, darkgrey);
        pair(base, 34, 27, black, lightgrey, black, lightgrey);
        pair(base, 32, 31, white, green, white, green);
        pair(base, 33, 31, yellow, green, white, lightgreen);
    }
    void buttons(int base)
    {
        pair(base, 34, 19, black, green, black, green);
        pair(base, 35, 19, yellow, green, black, lightgreen);
        pair(base, 37, 36, white, green, white, green);
        pair(base, 38, 36, yellow, green, white, lightgreen);
        pair(base, 40, 39, lightcyan, green, lightblue, green);
        pair(base, 41, 39, yellow, green, lightblue, lightgreen);
        pair(base, 43, 42, darkgrey, green, darkgrey, green);
        pair(base, 20, 0, black, lightgrey, black, lightgrey);
        pair(base, 21, 0, black, lightgrey, black, lightgrey);
    }
};
const PaletteTable palette_table;

// The signed difference a - b folded into one BIOS day.
int32_t fold(uint32_t a, uint32_t b)
{
    // The added constant is 24 and a half days, which keeps the unsigned sum positive and centres
    // the result on zero. For a = 100 just after midnight and b = 86517150 just before it, the
    // answer is 150. Differences of half a day or more come out with the wrong sign, so delays
    // must stay shorter.
    return int32_t((a - b + 2119671400u) % 86517200u) - 43258600;
}

} // namespace

const uint8_t *DefaultPalette()
{
    return palette_table.bytes.data();
}

// Timers.

void TimerInit(TTimer &timer)
{
    timer.deadline = BiosMilliseconds();
}

void TimerStart(TTimer &timer, uint32_t ms)
{
    // The deadline may run past the end of the BIOS day; fold takes that into account. A timer
    // without a view only gets its deadline and serves as a stopwatch read with TimerLeft.
    timer.deadline = BiosMilliseconds() + ms;
    if (!timer.view || timer.active)
        return; // an active timer keeps its place
    timer.active = 1;
    TTimer **link = &tk::timers;
    // Going past equal deadlines keeps timers due at the same moment in the order they were
    // started.
    while (*link && fold((*link)->deadline, timer.deadline) <= 0)
        link = &(*link)->next;
    timer.next = *link;
    *link = &timer;
}

void TimerStop(TTimer &timer)
{
    if (!timer.active)
        return;
    timer.active = 0;
    for (TTimer **link = &tk::timers; *link; link = &(*link)->next)
        if (*link == &timer) {
            *link = timer.next;
            break;
        }
    timer.next = nullptr;
}

int32_t TimerLeft(const TTimer &timer)
{
    // The sign runs against the name: this is the time since the deadline, negative while the
    // timer still runs. Deadline 5000 at time 4750 gives -250.
    return fold(BiosMilliseconds(), timer.deadline);
}

void StartViewTimer(TView *view, uint32_t ms)
{
    if (!view->timer) {
        view->timer = new TTimer;
        if (!view->timer)
            return;
        view->timer->view = view;
    }
    TimerStart(*view->timer, ms);
}

void StopViewTimer(TView *view)
{
    if (view->timer)
        TimerStop(*view->timer);
}

int32_t TimeToNextTimer()
{
    if (!tk::timers)
        return 0x7FFFFFFF;
    int32_t left = TimerLeft(*tk::timers);
    // A due timer gives 1 rather than 0, so the result is always a positive wait; -250 becomes
    // 250.
    return left >= 0 ? 1 : -left;
}

bool TakeExpiredTimer(uint16_t &code, TView *&view)
{
    TTimer *t = tk::timers;
    if (!t || TimerLeft(*t) < 0)
        return false;
    // Unlinked before the caller sends the message, so a timer fires once and the handler may
    // start it again. Stopping leaves code and view in place to be read.
    TimerStop(*t);
    code = t->code;
    view = t->view;
    return true;
}

// Colours.

void SetPalette(TApplication *app, const uint8_t *table, int16_t length)
{
    TScreen *s = tk::screen;
    if (table && length && s) {
        // layout is the byte where the adapter's entries start, 16 or 17. The count is rounded up:
        // (546 - 17 + 4) / 5 gives 106 for plain mode as well.
        tk::palette = table + s->layout;
        tk::palette_entries = int16_t((length - s->layout + 4) / 5);
        s->SetPalette(table);
    } else {
        tk::palette = nullptr;
        tk::palette_entries = 0;
        if (s)
            s->SetPalette(nullptr);
    }
    if (app)
        InvalidateView(app);
}

uint8_t ColourEntry(TView *view, int16_t index)
{
    // Comes before the use of tk::clip, whose palette offset turns the view's own index into one
    // for the whole table. An index outside the table gives colour 0.
    view->ClipToContent();
    int i = index + tk::clip.palette;
    if (!tk::palette || i < 0 || i >= tk::palette_entries)
        return 0;
    return tk::palette[5 * i];
}

uint16_t Attribute(TView *view, int16_t i, int16_t j)
{
    uint8_t a = ColourEntry(view, i), b = ColourEntry(view, j);
    // Under offset 3 in plain mode, entries 1 and 0 hold 0 and 7, black on light grey, giving
    // 0x70. The result is shifted into the high byte, ready to be combined with a character.
    uint8_t attr = tk::font_mode ? uint8_t(a << 4 | (b & 0x0F)) : uint8_t((a & 0x0F) | b << 4);
    return uint16_t(attr << 8);
}

// The application.

TApplication::TApplication() : TGroup(0, 0)
{
    // Init has to come first: SetPalette needs tk::screen and its layout, and hot_keys is cleared
    // by Init, so it is set last.
    Init(new TDOSScreen, nullptr);
    ::SetPalette(this, palette_table.bytes.data(), int16_t(palette_table.bytes.size()));
    hot_keys = tk::default_hot_keys;
}

TApplication::TApplication(TScreen *s) : TGroup(0, 0)
{
    Init(s, nullptr);
    ::SetPalette(this, palette_table.bytes.data(), int16_t(palette_table.bytes.size()));
    hot_keys = tk::default_hot_keys;
}

void TApplication::Init(TScreen *s, const char *title)
{
    width = s ? s->width : 0;
    height = s ? s->height : 0;
    done = 0;
    queue = nullptr;
    capture = nullptr;
    quit = 0;
    active = 1;
    // 4 means that no view holds the mouse; any other value is the state of a running capture.
    mouse_state = 4;
    hot_keys = nullptr;
    // The application owns the screen. A previous one is deleted here unless the same object is
    // passed again, and the destructor deletes the last.
    if (tk::screen && tk::screen != s)
        delete tk::screen;
    tk::screen = s;
    tk::application = this;
    tk::font_mode = s && s->layout == 16;
    if (title && *title && s)
        s->SetTitle(title);
    RectList::Clear(tk::valid_region);
    RectList::Set(tk::screen_region, 0, 0, width, height);
    tk::idle_stamp = BiosMilliseconds();
    if (s)
        s->SetMouseShape(0);
}

TApplication::~TApplication()
{
    // The children go first, while the regions they invalidate still exist.
    while (first)
        Destroy(first);
    // Events still waiting are freed without being delivered, since their targets may be gone by
    // now.
    while (TEvent *e = queue) {
        queue = e->next;
        delete e;
    }
    tk::palette = nullptr;
    tk::palette_entries = 0;
    delete tk::screen;
    tk::screen = nullptr;
    tk::application = nullptr;
    RectList::Clear(tk::valid_region);
    RectList::Clear(tk::screen_region);
    DropClipCache();
    RectList::FreePool();
}

void TApplication::Draw()
{
    // The picture found at start is the background, used only if its width fits the application;
    // otherwise the group draws itself.
    const uint16_t *saved = tk::screen ? tk::screen->SavedScreen() : nullptr;
    if (saved && tk::screen->columns == width)
        PutCells(this, 0, 0, width, height, saved);
    else
        TGroup::Draw();
}

int TApplication::KeyEvent(uint16_t key, uint16_t shift)
{
    // The views get the key first. A hot key counts as used only when somebody accepts its
    // command, otherwise the search goes on.
    if (TGroup::KeyEvent(key, shift))
        return 1;
    for (const uint16_t *p = hot_keys; p && p[0] != 0xFFFF; p += 2)
        if (p[0] == key && SendMessage(this, p[1], kindDown, this))
            return 1;
    return 0;
}

int TApplication::HandleEvent(TEvent &event)
{
    if (int r = TGroup::HandleEvent(event))
        return r;
    switch (event.code) {
    case cmNoCurrent:
        // An inactive application does not offer the focus; cmActivated in PollInput does it
        // later.
        if (active && !current)
            SendMessage(this, cmOfferFocus, kindEnabledChildren, this);
        return 1;
    case cmEndRun:
    case cmQuit:
        // Only sets the flag; ProcessPending looks at it before its next step and makes RunLoop
        // return.
        done = 1;
        return 1;
    }
    return 0;
}

int TApplication::LookupPair(uint16_t command) const
{
    for (const uint16_t *p = hot_keys; p && p[0] != 0xFFFF; p += 2)
        if (p[1] == command)
            return p[0];
    return -1;
}

void TApplication::SetTitle(const char *text)
{
    if (text && *text && tk::screen)
        tk::screen->SetTitle(text);
}

// The run loop.

void RunLoop(TApplication *app)
{
    if (!tk::palette_entries || !app->width || !app->height)
        return;
    for (;;) {
        // ProcessPending returns 0 when nothing is left to do, and only then does the loop wait,
        // for input or until the next timer is due.
        while (ProcessPending(app) == 0) {
            int32_t wait = TimeToNextTimer();
            PollInput(app, uint32_t(wait));
        }
        // Cleared on the way out so that the next run loop does not end at once.
        app->done = 0;
        return;
    }
}

// Does one piece of work at a time and starts again from the top, so queued events come before
// input, input before drawing and drawing before timers. Returns 1 when the application is done
// and 0 when it may wait.
int ProcessPending(TApplication *app)
{
    bool timer_delivered = false;
    for (;;) {
        if (app->done)
            return 1;
        if (TEvent *e = app->queue) {
            // Taken off the queue before delivery, so the handler can queue events or run a loop
            // of its own without meeting this one again.
            app->queue = e->next;
            e->next = nullptr;
            if (e->target)
                e->target->HandleEvent(*e);
            delete e;
            continue;
        }
        if (app->quit) {
            app->quit = 0;
            SendMessage(app, cmQuit, kindDown, app);
            continue;
        }
        TTimer stamp;
        // A stopwatch that is never linked into the list: TimerLeft gives the time since
        // idle_stamp. After 2000 ms drawing goes ahead of input, so a steady stream of input
        // cannot hold it off.
        stamp.deadline = tk::idle_stamp;
        if (TimerLeft(stamp) > 2000 && Redraw(app))
            continue;
        if (PollInput(app, 0))
            continue;
        if (Redraw(app))
            continue;
        // One timer per call; another that is due is taken in the next call, after RunLoop has
        // polled for input again.
        if (timer_delivered)
            return 0;
        uint16_t code;
        TView *view;
        if (TakeExpiredTimer(code, view)) {
            SendMessage(app, code, kindTarget, view);
            timer_delivered = true;
            continue;
        }
        return 0;
    }
}

namespace
{

// Codes by button, one column per button; 64 is a press of button 1 and 128 its release.
const uint16_t presses[3] = {8, 64, 512}, releases[3] = {16, 128, 1024},
               doubles[3] = {32, 256, 2048};

int button_of(uint16_t code)
{
    for (int k = 0; k < 3; ++k)
        if (code == presses[k] || code == releases[k] || code == doubles[k])
            return k;
    return -1;
}

void end_capture(TApplication *app)
{
    app->capture = nullptr;
    app->mouse_state = 4;
}

void mouse_input(TApplication *app, uint16_t code, int16_t a, int16_t b)
{
    // Each coordinate carries the cell in its hundreds and a remainder below 100: 1234 is cell 12
    // with 34 left over.
    TMouseRecord rec{code, int16_t(a / 100), int16_t(b / 100), int16_t(a % 100), int16_t(b % 100)};
    int shape = 0;
    bool was_captured = app->mouse_state != 4;
    if (app->mouse_state != 4 && app->capture) {
        // Walks from the captured view up to the application, taking off each origin, so the
        // position becomes relative to the view. A disabled view on the way ends the capture, and
        // the event then goes the normal way.
        for (TView *v = app->capture; v && v != app; v = v->owner) {
            if (v->disabled)
                end_capture(app);
            rec.x = int16_t(rec.x - v->x);
            rec.y = int16_t(rec.y - v->y);
        }
    } else if (app->mouse_state != 4) {
        end_capture(app);
    }
    int k = button_of(code);
    int held = app->capture_button;
    // While captured, only moves and the held button go to the view. A second press code or
    // release of that button counts, and after a double click so does every code of it.
    bool for_capture = app->mouse_state != 4 &&
                       (code == mouseMove || code == presses[held] || code == releases[held] ||
                        (app->mouse_state == mouseCaptureMove && k == held));
    if (for_capture) {
        TView *c = app->capture;
        // After a double click, a move outside the view arrives as mouseLeave; after a plain press
        // it stays a move with coordinates outside the view.
        if (app->mouse_state == mouseCaptureMove && code == mouseMove &&
            (rec.x < 0 || rec.y < 0 || rec.x >= c->width || rec.y >= c->height))
            rec.kind = mouseLeave;
        shape = c->MouseEvent(rec);
        // The capture lasts only while the view answers moves with a shape; a release or a zero
        // answer ends it.
        if (!shape || code != mouseMove)
            end_capture(app);
    } else {
        // The position may have been made relative to a view above, so it is built afresh for the
        // application.
        rec = {code, int16_t(a / 100), int16_t(b / 100), int16_t(a % 100), int16_t(b % 100)};
        // Cleared so that a view found by an earlier event cannot take this capture; if none is
        // set during the call, the application itself takes it.
        tk::under_mouse = nullptr;
        shape = app->MouseEvent(rec);
        if (shape && k >= 0 && (code == presses[k] || code == doubles[k])) {
            app->capture = tk::under_mouse ? tk::under_mouse : app;
            app->capture_button = int16_t(k);
            app->mouse_state = int16_t(code == presses[k] ? code : uint16_t(mouseCaptureMove));
        }
    }
    if (tk::screen)
        tk::screen->SetMouseShape(was_captured && app->mouse_state == 4 ? 0 : shape);
}

} // namespace

int PollInput(TApplication *app, uint32_t timeout)
{
    if (!tk::screen)
        return 0;
    uint16_t code = 0;
    int16_t a = 0, b = 0;
    if (!tk::screen->GetInput(code, a, b, timeout))
        return 0;
    switch (code) {
    case cmKeyInput:
        if (app->mouse_state != 4 && app->capture) {
            // A key breaks off a capture: the view gets a release, then a leave, both at a
            // position outside it, so it does not take the release for a click.
            TView *c = app->capture;
            TMouseRecord release{releases[app->capture_button], int16_t(-app->width),
                                 int16_t(-app->height), 0, 0};
            c->MouseEvent(release);
            // The release may have changed the capture, so the view is used again only if it still
            // holds it.
            if (app->capture == c) {
                TMouseRecord leave{mouseLeave, int16_t(-app->width), int16_t(-app->height), 0, 0};
                c->MouseEvent(leave);
            }
            end_capture(app);
            tk::screen->SetMouseShape(0);
        }
        app->KeyEvent(uint16_t(a), uint16_t(b));
        break;
    case cmActivated:
        app->active = 1;
        if (!app->current)
            SendMessage(app, cmOfferFocus, kindEnabledChildren, app);
        break;
    case cmDeactivated:
        // Cleared before the focus is dropped, so that a cmNoCurrent which follows does not offer
        // the focus again.
        app->active = 0;
        app->SetCurrent(nullptr);
        break;
    case cmQuitRequest:
        // Kept as a flag; ProcessPending turns it into a cmQuit message once the queue is empty.
        app->quit = 1;
        break;
    default:
        if (code < 4096)
            mouse_input(app, code, a, b);
        break;
    }
    // Tells that an input was taken, whether or not a view used it.
    return 1;
}
