// Texts, buttons, dialogs, windows and menus of the toolkit.
#include "test_screen.h"
#include "widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Each test gets a fresh machine, screen and application. Layout 17 is the plain mode and 16 the
// font mode; a test that wants another layout deletes app and halts the machine before it calls
// start again.
struct Widgets : ::testing::Test {
    TestScreen *screen = nullptr;
    TApplication *app = nullptr;
    void start(int16_t layout = 17)
    {
        boot_machine();
        screen = new TestScreen(80, 25, layout);
        app = new TApplication(screen);
    }
    void SetUp() override { start(); }
    void TearDown() override
    {
        delete app;
        dos::machine::halt();
    }
    // Delivers what is queued. The first loop calls ProcessPending at least once, even with an
    // empty queue; the second goes on until the queue is empty, so it would not end on a message
    // that keeps posting itself anew.
    void settle()
    {
        for (int i = 0; i < 20 && ProcessPending(app) == 0 && app->queue; ++i) {
        }
        while (app->queue)
            ProcessPending(app);
    }
    // The screen's row as characters (the low bytes).
    std::string row(int y, int x0 = 0, int x1 = 80)
    {
        // The 80 is the width start gives the screen. The high byte of a cell, its colour, is
        // dropped.
        std::string s;
        for (int x = x0; x < x1; ++x)
            s += char(screen->shadow[y * 80 + x] & 0xFF);
        return s;
    }
};

TEST(Text, KeyNamesAndNormalisedKeys)
{
    // The bits above the low byte are the modifiers: 0x200 Shift, 0x400 Ctrl, 0x800 Alt, while
    // 0x100 marks a special key. So 0x507 is 0x400 | 0x107, Ctrl-F4, but a bare 0x07 is no key
    // with a name and comes out as its decimal number, like 0x11E = 286.
    struct Case {
        uint16_t code;
        const char *name;
    } cases[] = {{0x820, "Alt-Space"},
                 {0x507, "Ctrl-F4"},
                 {0x41, "A"},
                 {0x07, "<7>"},
                 {0x907, "Alt-F4"},
                 {0x301, "Shift-Tab"},
                 {0xE00 | 'x', "Ctrl-Alt-Shift-x"},
                 {0x11D, "Alt"},
                 {0x11E, "<286>"},
                 {0x7F, "<127>"}};
    for (auto &c : cases) {
        char buf[32];
        KeyName(c.code, buf);
        EXPECT_STREQ(buf, c.name);
    }
    // The two strings are read in step, position by position. Characters of one key come out
    // alike: '!' and '1' both give '1', '/' and '?' both give '?', and capitals become small
    // letters.
    const char *from = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                       "abcdefghijklmnopqrstuvwxyz{|}~";
    const char *to = " 1'3457'908=,-.?0123456789;;,=.?2abcdefghijklmnopqrstuvwxyz[\\]^-`"
                     "abcdefghijklmnopqrstuvwxyz[\\]`";
    ASSERT_EQ(std::strlen(from), 95u);
    for (int i = 0; i < 95; ++i)
        EXPECT_EQ(NormaliseKey(from[i]), uint8_t(to[i])) << from[i];
    // Codes outside the 95 printable characters, 0x20 to 0x7E, give 0.
    EXPECT_EQ(NormaliseKey(0x7F), 0);
    EXPECT_EQ(NormaliseKey(0x1F), 0);
    EXPECT_EQ(NormaliseKey(0xC4), 0);
}

TEST(Text, ExtentHotKeysAndDrawing)
{
    // The mark '\a' and '\r' take no width, the width is that of the longest line, and an empty
    // text still has one line. The hot key is the character after the first mark if a second one
    // follows it: "\a\ahot" has nothing between its marks and "x\a\n" has no second mark, so both
    // give 0.
    struct Case {
        const char *text;
        int16_t width, lines;
        uint8_t hot;
    } cases[] = {{"\aY\aes", 3, 1, 'Y'}, {"O\aK\a", 2, 1, 'K'}, {"a\n\nbcd", 3, 3, 0},
                 {"", 0, 1, 0},          {"x\a\n", 1, 2, 0},    {"\rleft\r\nz", 4, 2, 0},
                 {"\a\ahot", 3, 1, 0}};
    for (auto &c : cases) {
        TString s(c.text);
        int16_t w, lines;
        TextExtent(s, w, lines);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(HotKeyOf(s), c.hot) << c.text;
    }
    // Two marks highlight what lies between; lines are centred; "\n\n" is
    // an empty line; '\r' stops the centring; negative offsets shift.
    TString s("ab\acd\ae\n\n\rxy");
    uint16_t cells[3 * 9];
    DrawText(s, cells, 0, 0, 9, 3, 9, 0x0100, 0x0200, 0x0300);
    auto text = [&](int r) {
        std::string t;
        for (int c = 0; c < 9; ++c)
            t += char(cells[r * 9 + c] & 0xFF);
        return t;
    };
    // Five characters in nine cells leave four, two on each side; the marks do not count.
    EXPECT_EQ(text(0), "  abcde  ");
    EXPECT_EQ(text(1), "         ");
    EXPECT_EQ(text(2), "xy       ");
    EXPECT_EQ(cells[2], 0x0161);
    EXPECT_EQ(cells[4], 0x0263); // highlighted
    EXPECT_EQ(cells[6], 0x0165);
    EXPECT_EQ(cells[0], 0x0120); // blank in the normal colour
    // The offsets -2 and -1 move the text two cells right and one row down. It is centred in a
    // width of 5, its own, so no further indent is added and 'a' lands in column 2 of row 1.
    DrawText(s, cells, -2, -1, 9, 3, 5, 0x0100, 0, 0);
    EXPECT_EQ(text(1), "  abcde  ");
    EXPECT_EQ(cells[9 + 4], 0x0163); // hot colour 0: no highlight

    // Wide text carries its colour choice in the high byte: 0x10 takes the second colour and marks
    // the hot key, 0x20 takes the third, 0 the first. A zero cell ends it.
    uint16_t wide[] = {0x1041, 0x2042, 0x0043, 0};
    TString w;
    w.SetWideText(wide);
    EXPECT_EQ(HotKeyOf(w), 'A');
    DrawText(w, cells, 0, 0, 3, 1, 3, 0x0100, 0x0200, 0x0300);
    EXPECT_EQ(cells[0], 0x0241);
    EXPECT_EQ(cells[1], 0x0342);
    EXPECT_EQ(cells[2], 0x0143);
}

TEST_F(Widgets, ButtonRowsAreLaidOutByTheFormulas)
{
    // The width asked for is a minimum that grows with the buttons: three need 30 although 10 was
    // given. With a maximum of 25 a third button no longer fits in a row, so five make rows of 2,
    // 2 and 1. Rows lie 3 apart, hence the height of 9, and the single last button is centred at
    // 6.
    struct Case {
        int count;
        int16_t min_width, max_width;
        int16_t width, height;
        std::vector<int16_t> xs, ys;
    } cases[] = {
        {1, 20, 78, 20, 3, {6}, {4}},
        {2, 30, 78, 30, 3, {3, 19}, {4, 4}},        // at the two ends of the span
        {3, 10, 78, 30, 3, {1, 11, 21}, {4, 4, 4}}, // a cell apart
        {5, 10, 78, 50, 3, {1, 11, 21, 31, 41}, {4, 4, 4, 4, 4}},
        {5, 10, 25, 20, 9, {1, 11, 1, 11, 6}, {4, 4, 7, 7, 10}}, // rows of two, then one
    };
    const char *texts[] = {"\aA\abcd", "\aB\acde", "\aC\adef", "\aD\aefg", "\aE\afgh"};
    for (auto &c : cases) {
        TGroup g(80, 20);
        int16_t w, h;
        LayoutButtons(&g, 1, 4, c.min_width, c.max_width, w, h, nullptr, c.count, 1, texts);
        EXPECT_EQ(w, c.width) << c.count;
        EXPECT_EQ(h, c.height) << c.count;
        std::vector<int16_t> xs, ys;
        std::vector<uint16_t> commands;
        // The buttons stand in the list in reverse, the last one made in front, so each is put at
        // the beginning of the vectors to get them back in the order of texts.
        for (TView *v = g.first; v; v = v->next) {
            xs.insert(xs.begin(), v->x);
            ys.insert(ys.begin(), v->y);
            commands.insert(commands.begin(), static_cast<TButton *>(v)->command);
        }
        EXPECT_EQ(xs, c.xs) << c.count;
        EXPECT_EQ(ys, c.ys) << c.count;
        EXPECT_EQ(commands.front(), 32068);
        EXPECT_EQ(commands.back(), 32068 + c.count - 1);
    }
    TGroup g(80, 20);
    int16_t w, h;
    // A maximum of 6 has no room for even one button: the height is 0 and the group stays empty.
    LayoutButtons(&g, 0, 0, 10, 6, w, h, nullptr, 2, -1, texts);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(g.first, nullptr);
}

TEST_F(Widgets, FrameHitTestByMode)
{
    for (int16_t layout : {17, 16}) {
        // SetUp has already started a machine, so it is taken down before one with the wanted
        // layout is started.
        delete app;
        dos::machine::halt();
        start(layout);
        auto *w = new TBaseWindow(20, 8, "W");
        auto *d = new TDialog(20, 8, "D");
        app->Insert(d, 40, 2, nullptr);
        app->Insert(w, 2, 2, nullptr);
        bool font = layout == 16;
        // The edges are bits that add up at the corners: 2 bottom, 4 left, 8 right, so the lower
        // left corner is 6 and the lower right 10. 64 is the close box and 1 moves the window. A
        // dialog cannot be resized, so its edges give 1 too. In font mode the lower right corner
        // is already hit at column 18, in plain mode only at 19.
        struct Case {
            int16_t x, y, window, dialog;
        } cases[] = {
            {font ? int16_t(0) : int16_t(2), 0, 64, 64},
            {font ? int16_t(19) : int16_t(17), 0, 16, 16},
            {font ? int16_t(16) : int16_t(15), 0, 32, 1},
            {8, 0, 1, 1},
            {0, 3, 4, 1},
            {19, 3, 8, 1},
            {5, 7, 2, 1},
            {0, 7, 6, 1},
            {19, 7, 10, 1},
            {5, 3, 0, 0},
            {18, 7, int16_t(font ? 10 : 2), 1},
        };
        Select(w);
        for (auto &c : cases)
            EXPECT_EQ(FrameHitTest(w, c.x, c.y), c.window) << layout << " " << c.x << "," << c.y;
        // The window is still the selected one here, so the dialog's frame gives 0 even on its
        // title row.
        EXPECT_EQ(FrameHitTest(d, 8, 0), 0); // not focused
        Select(d);
        for (auto &c : cases)
            EXPECT_EQ(FrameHitTest(d, c.x, c.y), c.dialog) << layout << " " << c.x << "," << c.y;
    }
}

TEST_F(Widgets, MoveResizeAndZoomLimits)
{
    auto *w = new TBaseWindow(20, 8, "W");
    app->Insert(w, 10, 5, nullptr);
    // The steps build on each other: each starts from the place and size the step before left. The
    // first would end at x = -90 and stops at 5 - 20 = -15; the last asks for 50 more columns,
    // gets 80 - 75 = 5 and so moves left by 5, from 12 to 7.
    struct Case {
        int16_t dx, dy, dw, dh;
        int16_t x, y, width, height;
    } cases[] = {
        {-100, 0, 0, 0, -15, 5, 20, 8},  // keeps 5 columns on the screen
        {200, 100, 0, 0, 77, 24, 20, 8}, // at most width - 3, title row on the screen
        {0, -100, 0, 0, 77, 0, 20, 8},   {-70, 0, 0, 0, 7, 0, 20, 8},
        {0, 0, -100, -100, 7, 0, 8, 5}, // at least 8 x 5
        {0, 0, 200, 200, 7, 0, 80, 25}, // at most the owner
        {5, 0, -5, 0, 12, 0, 75, 25},   // left edge: moves as the width follows
        {-50, 0, 50, 0, 7, 0, 80, 25},  // clamped: moves only as far as it grew
    };
    for (auto &c : cases) {
        MoveResize(w, c.dx, c.dy, c.dw, c.dh);
        EXPECT_EQ(w->x, c.x) << c.dx << " " << c.dw;
        EXPECT_EQ(w->y, c.y) << c.dx << " " << c.dw;
        EXPECT_EQ(w->width, c.width) << c.dx << " " << c.dw;
        EXPECT_EQ(w->height, c.height) << c.dx << " " << c.dw;
    }
    auto *d = new TDialog(20, 8, "D");
    app->Insert(d, 10, 5, nullptr);
    // A dialog may go further out than a window: 3 - 20 = -17.
    MoveResize(d, -100, 0, 10, 10); // no resizing; 3 columns stay
    EXPECT_EQ(d->x, -17);
    EXPECT_EQ(d->width, 20);

    MoveTo(w, 0, 0);
    // With no earlier size to go back to, Zoom takes half the owner, rounded up, and centres it:
    // 40 x 13 at (80 - 40) / 2 = 20 and (25 - 13) / 2 = 6.
    w->Resize(80, 25); // fills the owner, never unzoomed
    Zoom(w);
    EXPECT_EQ((std::vector<int16_t>{w->x, w->y, w->width, w->height}),
              (std::vector<int16_t>{20, 6, 40, 13}));
    MoveTo(w, 3, 4);
    w->Resize(30, 10);
    // Now the window does not fill the owner, so Zoom enlarges it and keeps the old place and
    // size; the next Zoom brings them back.
    Zoom(w);
    EXPECT_EQ((std::vector<int16_t>{w->x, w->y, w->width, w->height}),
              (std::vector<int16_t>{0, 0, 80, 25}));
    Zoom(w);
    EXPECT_EQ((std::vector<int16_t>{w->x, w->y, w->width, w->height}),
              (std::vector<int16_t>{3, 4, 30, 10}));
}

// A modal dialog run by a script of inputs on the virtual clock.
struct Modal : Widgets {
    // The buttons Yes and No get the commands 32068 and 32069. Posted messages are queued before
    // Execute starts and the script is read while it runs, so a posted command can end the dialog
    // without any input. Execute leaves the dialog alive, and it is destroyed here after the
    // result is taken.
    uint16_t run(std::vector<TestScreen::Input> script, std::vector<uint16_t> posted = {})
    {
        auto *d = new TModalDialog(30, 8, "Modal");
        int16_t w, h;
        const char *texts[] = {"\aY\aes", "\aN\ao"};
        LayoutButtons(d, 1, 3, 28, 78, w, h, nullptr, 2, -1, texts);
        screen->script.assign(script.begin(), script.end());
        for (uint16_t code : posted)
            PostMessage(app, code, kindDown, app);
        uint16_t result = d->Execute();
        Destroy(d);
        return result;
    }
};

TEST_F(Modal, WhatEndsAModalDialog)
{
    // The dialog lies centred: (25, 8) to (55, 16); its close box is at
    // column 27 of row 8 in plain mode.
    EXPECT_EQ(run({{8, 5200, 800}, {16, 5200, 800}}), cmClose);
    EXPECT_EQ(run({{cmKeyInput, kbEsc, 0}}), cmClose);
    EXPECT_EQ(run({{cmKeyInput, 'y', 0}}), 32068);
    // Alt with the letter works like the letter alone: 0x800 is the Alt bit.
    EXPECT_EQ(run({{cmKeyInput, 0x800 | 'n', 8}}), 32069);
    // The host's request is turned into another code: cmQuitRequest goes in, cmQuit comes out.
    EXPECT_EQ(run({{cmQuitRequest, 0, 0}}), cmQuit);
    EXPECT_EQ(run({}, {32063}), 32063);
    EXPECT_EQ(run({}, {32168}), 32168);
    EXPECT_EQ(run({{cmKeyInput, 'y', 0}}, {cmHelp}), 32068); // help does not end it
}

TEST_F(Modal, KeysAndClicksOutsideReachNothing)
{
    // Fills the screen behind the dialog and takes whatever it is offered, so a single event let
    // through would show in got.
    struct Counter : TView {
        int got = 0;
        Counter() : TView(80, 25) {}
        void Draw() override {}
        int MouseEvent(TMouseRecord &) override { return ++got, 1; }
        int KeyEvent(uint16_t, uint16_t) override { return ++got, 1; }
    };
    auto *behind = new Counter;
    app->Insert(behind, 0, 0, nullptr);
    // The click at the upper left lies outside the dialog and 'q' is no button's hot key, so
    // neither ends it; the 'n' is there to do so.
    EXPECT_EQ(run({{8, 100, 100}, {16, 100, 100}, {cmKeyInput, 'q', 0}, {cmKeyInput, 'n', 0}}),
              32069);
    EXPECT_EQ(behind->got, 0);
}

TEST_F(Modal, ButtonKeyPressOnTheVirtualClock)
{
    auto *d = new TModalDialog(30, 8, "Modal");
    auto *yes = new TButton(32068, "\aY\aes");
    d->Insert(yes, 5, 3, nullptr);
    app->Insert(d, 10, 5, nullptr);
    settle();
    uint32_t start = BiosMilliseconds();
    yes->KeyEvent(' ', 0);
    // The clock moves in steps of 55 ms, and the times are multiples of that. The button is still
    // down after 165 ms and up again by 275, but the key stays pending until some point between
    // 330 and 385; until then result keeps cmClose, and afterwards it holds the button's command.
    struct Step {
        uint32_t at;
        int16_t pressed, pending;
    } steps[] = {{110, 1, 1}, {165, 1, 1}, {275, 0, 1}, {330, 0, 1}, {385, 0, 0}};
    for (auto &s : steps) {
        while (BiosMilliseconds() - start < s.at) {
            dos::machine::advance(55);
            ProcessPending(app);
        }
        EXPECT_EQ(yes->pressed, s.pressed) << s.at;
        EXPECT_EQ(yes->key_pending, s.pending) << s.at;
        EXPECT_EQ(d->result, s.pending ? cmClose : 32068) << s.at;
    }
    // The test inserted the dialog itself and did not go through Execute, so it takes it out of
    // the application before destroying it.
    app->Remove(d);
    Destroy(d);
}

TEST_F(Widgets, DirectionalFocusOnAGridOfButtons)
{
    auto *d = new TDialog(60, 14, "Grid");
    TButton *b[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            char t[8] = {'\a', char('a' + r * 3 + c), '\a', 'x', 0};
            b[r][c] = new TButton(uint16_t(32100 + r * 3 + c), t);
            // The middle row is shifted right by 4, to columns 6, 21 and 36 against 2, 17 and 32.
            // Up and Down therefore have to find the nearest button, not one in the same column.
            d->Insert(b[r][c], int16_t(2 + c * 15 + (r == 1 ? 4 : 0)), int16_t(2 + r * 4), nullptr);
        }
    app->Insert(d, 5, 3, nullptr);
    settle();
    Select(d);
    // Starts in the middle of the grid. Each case then goes on from the button the case before
    // reached; where a row or column ends, as with the second Down at (2, 1), the focus stays.
    SendMessage(b[1][1], cmFocusMe, kindUp, b[1][1]);
    struct Case {
        uint16_t key;
        int r, c;
    } cases[] = {{kbUp, 0, 1},    {kbDown, 1, 1}, {kbDown, 2, 1}, {kbDown, 2, 1}, {kbRight, 2, 2},
                 {kbRight, 2, 2}, {kbUp, 1, 2},   {kbLeft, 1, 1}, {kbLeft, 1, 0}, {kbUp, 0, 0}};
    for (auto &c : cases) {
        d->KeyEvent(c.key, 0);
        settle();
        EXPECT_TRUE(IsFocused(b[c.r][c.c])) << c.key << " to " << c.r << "," << c.c;
    }
    // Tab goes through the controls in list order and wraps.
    TView *first = d->current;
    // Nine buttons, so nine Tabs go once round.
    for (int i = 0; i < 9; ++i)
        d->KeyEvent(kbTab, 0);
    EXPECT_EQ(d->current, first);
    d->KeyEvent(kbShiftTab, 0);
    d->KeyEvent(kbTab, 0);
    EXPECT_EQ(d->current, first);
}

TEST_F(Widgets, SystemMenuAndMenus)
{
    auto *w = new TBaseWindow(30, 10, "Window");
    app->Insert(w, 10, 5, nullptr);
    settle();
    Select(w);
    settle();
    app->KeyEvent(0x820, 8); // Alt-Space: the system menu, first item selected
    settle();
    auto *m = w->popup;
    ASSERT_NE(m, nullptr);
    // The menu opens just under the title row, which is row 5, at the window's left edge.
    EXPECT_EQ(m->y, 6);
    EXPECT_EQ(m->x, 10);
    // While its menu is open the window is neither active (1) nor simply inactive: active is -1.
    EXPECT_EQ(w->active, -1);
    Redraw(app);
    EXPECT_NE(row(6 + 1, m->x, m->x + m->width).find("Move"), std::string::npos);
    // Row 0 of the menu is its border. Move, Resize and Zoom follow in rows 1 to 3, the separator
    // in row 4 and Close in row 5, the one item with its key shown.
    std::string close_row = row(6 + 5, m->x, m->x + m->width);
    EXPECT_NE(close_row.find(" Close    Ctrl-F4"), std::string::npos) << close_row;
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(row(6 + r, m->x, m->x + m->width).find("Ctrl"), std::string::npos);
    // Down wraps over the separator and back to the first item.
    std::vector<uint16_t> seen;
    for (int i = 0; i < 4; ++i) {
        m->KeyEvent(kbDown, 0);
        seen.push_back(m->selected->command);
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{cmResize, cmZoom, cmClose, cmMove}));
    // Esc closes it; the window is active again.
    m->KeyEvent(kbEsc, 0);
    settle();
    EXPECT_EQ(w->popup, nullptr);
    EXPECT_EQ(w->active, 1);
    EXPECT_TRUE(IsFocused(w));
    Redraw(app);
    EXPECT_EQ(screen->shadow[5 * 80 + 20] & 0xFF00, Attribute(w, 9, 8)); // the active title row

    // A dialog's menu has Resize and Zoom disabled: Down skips them.
    auto *d = new TDialog(30, 10, "Dialog");
    app->Insert(d, 40, 5, nullptr);
    settle();
    Select(d);
    settle();
    d->OpenSystemMenu(true);
    m = d->popup;
    ASSERT_NE(m, nullptr);
    // With true the menu opens with its first item selected, so a single Down must get from Move
    // to Close past the two disabled items and the separator.
    EXPECT_EQ(m->selected->command, cmMove);
    m->KeyEvent(kbDown, 0);
    EXPECT_EQ(m->selected->command, cmClose);
    m->KeyEvent(kbEnter, 0); // Close: the dialog goes
    settle();
    // The dialog was in front of w; with it gone, w heads the list again.
    EXPECT_EQ(app->first, w);
}

TEST_F(Widgets, ClosingAMenuWithAnOpenSubmenuFreesEachOnce)
{
    // An item with a null text ends a list, an empty text is a separator, and an item that has a
    // list of its own opens a submenu.
    static const TMenuItem inner[] = {{"\aO\ane", 32100, 0, nullptr}, {nullptr, 0, 0, nullptr}};
    static const TMenuItem outer[] = {{"\aF\airst", 32101, 0, nullptr},
                                      {"", 0, 3, nullptr},
                                      {"\aM\aore", 0, 0, inner},
                                      {nullptr, 0, 0, nullptr}};
    auto *m = new TMenu(outer, app, nullptr);
    // Three rows, counting the separator, and two for the border.
    EXPECT_EQ(m->height, 5);
    app->Insert(m, 5, 5, nullptr);
    Select(m);
    // Selecting an item that has a submenu opens it at once, over the right border of the menu;
    // the focus moves into it with MenuEnter.
    MenuSelect(m, &outer[2]);
    ASSERT_NE(m->open_submenu, nullptr);
    EXPECT_EQ(m->open_submenu->x, 5 + m->width - 1);
    MenuEnter(m);
    EXPECT_TRUE(IsFocused(m->open_submenu));
    // Called on the inner menu, CloseAll takes the outer one with it. The submenu is reached both
    // from its parent and from the application, yet it must be freed once; afterwards the
    // application has no view left.
    CloseAll(m->open_submenu);
    settle();
    EXPECT_EQ(app->first, nullptr);
}

} // namespace
