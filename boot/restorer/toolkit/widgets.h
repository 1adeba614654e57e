// What the toolkit builds on its core: texts and their drawing, static
// texts, controls and buttons with the dialog's focus rules, button rows
// and the message box; windows with their frame, dialogs, modal dialogs
// and the window resizer; key names and popup menus.
#pragma once

#include "toolkit.h"

// Key codes (low byte a character, or 0x100 + n a named key; 0x200 Shift,
// 0x400 Ctrl, 0x800 Alt).
enum : uint16_t {
    kbBackSpace = 0x100,
    kbTab = 0x101,
    kbEnter = 0x102,
    kbEsc = 0x103,
    kbF1 = 0x104,
    kbF10 = 0x10D,
    kbHome = 0x112,
    kbEnd = 0x113,
    kbLeft = 0x116,
    kbRight = 0x117,
    kbUp = 0x118,
    kbDown = 0x119,
    kbShiftTab = 0x301,
    kbShift = 0x200,
    kbCtrl = 0x400,
    kbAlt = 0x800,
};

// Strings: 8-bit texts (or 16-bit ones: character in the low byte, colour
// flags 0x1000 hot, 0x2000 third) with '\a' hot-key marks, '\n' line ends
// and '\r' centring switches.
class TString
{
  public:
    char *text = nullptr;
    uint16_t *wide = nullptr;

    TString() = default;
    explicit TString(const char *t);
    TString(const TString &other);
    TString &operator=(const TString &) = delete;
    virtual ~TString();
    virtual void Changed(const char *) {}

    void SetText(const char *t);
    void SetWideText(const uint16_t *t);
};

// A string that is a member of a view: a change tells the view.
class TStaticString : public TString
{
  public:
    using Notify = void (*)(TView *view);
    TStaticString(TView *view, Notify notify) : view(view), notify(notify) {}
    void Changed(const char *) override
    {
        if (notify)
            notify(view);
    }

  private:
    TView *view;
    Notify notify;
};

void TextExtent(const TString &s, int16_t &width, int16_t &lines);
uint8_t HotKeyOf(const TString &s);
uint8_t NormaliseKey(int c);
void DrawText(const TString &s, uint16_t *cells, int16_t x, int16_t y, int16_t w, int16_t h,
              int16_t width, uint16_t normal, uint16_t hot, uint16_t third);

class TStatic : public TView
{
  public:
    TStaticString text;
    explicit TStatic(const char *t);
    void Draw() override;
};

class TControl : public TView
{
  public:
    uint8_t hot_key = 0;
    uint16_t identity = cmDefaultIdentity;

    TControl(int16_t w, int16_t h) : TView(w, h) {}
    int MouseEvent(TMouseRecord &record) override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    virtual int16_t InsetLeft() { return 0; }   // 9
    virtual int16_t InsetRight() { return 0; }  // 10
    virtual int16_t InsetTop() { return 0; }    // 11
    virtual int16_t InsetBottom() { return 0; } // 12
};

class TTextControl : public TControl
{
  public:
    uint16_t command;
    TStaticString text;

    TTextControl(uint16_t command, const char *t, int16_t w, int16_t h);
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    virtual void Press() = 0;   // 13
    virtual void TextChanged(); // 14
};

class TButton : public TTextControl
{
  public:
    int16_t pressed = 0, mouse_down = 0, key_pending = 0, default_look = 0;
    TView *previous_focus = nullptr;

    TButton(uint16_t command, const char *t);
    ~TButton() override;
    void Draw() override;
    int MouseEvent(TMouseRecord &record) override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    int16_t InsetLeft() override { return 1; }
    int16_t InsetRight() override { return 1; }
    int16_t InsetTop() override { return 1; }
    int16_t InsetBottom() override { return 1; }
    void Press() override;
    virtual uint16_t DefaultIdentity() { return command; } // 15
};

class TDefaultButton : public TButton
{
  public:
    using TButton::TButton;
    uint16_t DefaultIdentity() override { return cmDefaultIdentity; }
};

// Windows.
class TMenu;

struct TMenuItem {
    const void *text; // 8-bit, or 16-bit with flag 4
    uint16_t command;
    uint16_t flags; // 1 disabled, 2 separator, 4 16-bit text
    const TMenuItem *submenu;
};

class TBaseWindow : public TGroup
{
  public:
    TStaticString title;
    TMenu *popup = nullptr;
    int16_t drag_part = 0;
    int16_t grab_x = 0, grab_y = 0;
    int16_t pressed_box = 0;
    int16_t restore_width = 0, restore_height = 0, restore_x = 0, restore_y = 0;
    int16_t active = 0;

    TBaseWindow(int16_t w, int16_t h, const char *t);
    ~TBaseWindow() override;
    void Draw() override;
    int MouseEvent(TMouseRecord &record) override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    int16_t PaletteBase() override { return 3; }
    virtual void TitleChanged() {}         // 9
    virtual uint16_t Flags() { return 1; } // 10: 1 resizable, 2 no bottom border

    void OpenSystemMenu(bool from_keyboard);

  private:
    TMenuItem menu_items[6] = {};
};

class TDialog : public TBaseWindow
{
  public:
    using TBaseWindow::TBaseWindow;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    int16_t PaletteBase() override { return 44; }
    uint16_t Flags() override { return 0; }
};

class TModalDialog : public TDialog
{
  public:
    uint16_t result = cmClose;
    TModalDialog(int16_t w, int16_t h, const char *t) : TDialog(w, h, t) {}
    int HandleEvent(TEvent &event) override;
    uint16_t Execute();
};
void EndModal(TModalDialog *dialog, uint16_t code);

class TWindowResizer : public TView
{
  public:
    TStaticString label;
    TBaseWindow *window;
    int16_t mode; // 0 move, 1 resize
    int16_t start_x, start_y, start_width, start_height;

    TWindowResizer(TBaseWindow *window, int16_t mode);
    void Draw() override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    int16_t PaletteBase() override { return 38; }
};

int16_t FrameHitTest(TBaseWindow *window, int16_t x, int16_t y);
void MoveResize(TBaseWindow *window, int16_t dx, int16_t dy, int16_t dw, int16_t dh);
void Zoom(TBaseWindow *window);

// Key names and popup menus.
void KeyName(uint16_t code, char *buffer); // at least 32 bytes

class TMenu : public TView
{
  public:
    const TMenuItem *items;
    const TMenuItem *selected = nullptr;
    TMenu *parent;
    TMenu *open_submenu = nullptr;
    TView *target;
    int16_t text_column = 0, key_column = 0, reserved = 0;

    TMenu(const TMenuItem *items, TView *target, TMenu *parent);
    ~TMenu() override;
    void Draw() override;
    int MouseEvent(TMouseRecord &record) override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    int16_t PaletteBase() override { return 3; }
    virtual void Reselect();              // 9
    virtual int MoveAcross(uint16_t key); // 10
    virtual int AltKey(uint16_t key);     // 11
    virtual void PlaceSubmenu(TMenu *submenu, int16_t room_width, int16_t room_height, int16_t &x,
                              int16_t &y); // 12
};
void MenuSelect(TMenu *menu, const TMenuItem *item);
void CloseSubmenus(TMenu *menu);
void CloseAll(TMenu *menu);
void Activate(TMenu *menu);
void MenuEnter(TMenu *menu);
const TMenuItem *NextItem(TMenu *menu);
const TMenuItem *PreviousItem(TMenu *menu);

// A row of buttons and the message box.
void LayoutButtons(TGroup *group, int16_t x, int16_t y, int16_t min_width, int16_t max_width,
                   int16_t &width, int16_t &height, const uint16_t *codes, int count,
                   int default_index, const char *const *texts);
int MessageBox(const char *title, const char *text, int count, const char *const *texts);
