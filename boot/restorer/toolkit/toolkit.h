// The spine of the restorer's text-mode window toolkit: views and groups of
// views, command events and their routing, per-view timers on the BIOS
// tick, the colour palette, the application with its run loop, and the
// regions through which every view draws into the screen's shadow buffer.
// Single-threaded: everything runs inside the application's run loop.
#pragma once

#include "screen.h"

#include <cstdint>

// Commands (32000 and up) and the kinds of routing.
enum : uint16_t {
    cmTimer = 32001,
    cmReceivedFocus = 32003,
    cmLostFocus = 32004,
    cmNoCurrent = 32005,
    cmInserted = 32006,
    cmRemoved = 32007,
    cmDisabledChanged = 32008,
    cmResized = 32009,
    cmZoom = 32010,
    cmResize = 32011,
    cmMove = 32012,
    cmNextWindow = 32013,
    cmMenuTearDown = 32014,
    cmSystemMenuKey = 32015,
    cmSystemMenu = 32016,
    cmRefreshActive = 32019,
    cmIsActive = 32020,
    cmOfferFocus = 32021,
    cmWhichWindow = 32022,
    cmControlFocused = 32023,
    cmControlUnfocused = 32024,
    cmButtonIdentity = 32025,
    cmDefaultIdentity = 32026,
    cmDefaultAction = 32027,
    cmEnableCommand = 32037,
    cmFirstControl = 32038,
    cmPreviousControl = 32039,
    cmFindCommand = 32040,
    cmHotKey = 32041,
    cmFocusMe = 32042,
    cmFocusedDisabled = 32043,
    cmWhichDialog = 32044,
    cmFocusRect = 32045,
    cmFocusLimits = 32046,
    cmFocusNear = 32047,
    cmFocusFar = 32048,
    cmClosePopup = 32049,
    cmHelp = 32062,
    cmEndFirst = 32063,
    cmEndRun = 32064,
    cmQuit = 32065,
    cmClose = 32066,
    cmButtonBase = 32067,
    cmEndLast = 32168,
};

enum : uint16_t {
    kindTarget = 0,
    kindUp = 1,
    kindDown = 2,
    kindEnabledChildren = 3,
    kindAllChildren = 4,
};

// Mouse codes: press, release, double-click per button; move; leave.
enum : uint16_t {
    mouseMove = 1,
    mouseCaptureMove = 2,
    mouseLeave = 4,
    mouseLeftPress = 8,
    mouseLeftRelease = 16,
    mouseLeftDouble = 32,
};

class TView;
class TGroup;
class TApplication;
struct TTimer;

struct TEvent {
    uint16_t code = 0;
    TView *target = nullptr;
    TView *sender = nullptr;
    uint16_t kind = 0;
    TEvent *next = nullptr;
    // Words of the queries that carry more (a found view, a key, a
    // command, a flag, a rectangle and limits).
    TView *found = nullptr;
    int16_t key = 0, command = 0, flag = 0;
    int16_t rect[4] = {0, 0, 0, 0};
    int16_t limits[2] = {0, 0};
    int32_t best = 0;

    static void *operator new(size_t bytes) noexcept { return tk::Allocate(bytes); }
    static void operator delete(void *p) { tk::Free(p); }
};

// A mouse record in the receiving view's coordinates.
struct TMouseRecord {
    uint16_t kind;
    int16_t x, y;
    int16_t x_hundredths, y_hundredths;
};

struct TTimer {
    uint32_t deadline = 0;
    uint16_t code = cmTimer;
    TView *view = nullptr;
    int16_t active = 0;
    TTimer *next = nullptr;

    static void *operator new(size_t bytes) noexcept { return tk::Allocate(bytes); }
    static void operator delete(void *p) { tk::Free(p); }
};

// Regions: lists of non-overlapping half-open rectangles.
struct TRect {
    int16_t x0, y0, x1, y1;
    TRect *next;
};

struct TArea {
    TRect *first = nullptr;
    TArea() = default;
    ~TArea();
    TArea(const TArea &) = delete;
    TArea &operator=(const TArea &) = delete;
    bool empty() const { return first == nullptr; }
};

namespace RectList
{
void Add(TArea &list, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void Clear(TArea &list);
void Set(TArea &list, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void Copy(TArea &to, const TArea &from);
void Cut(TArea &list, const TRect &rect);      // bands first
void Subtract(TArea &list, const TRect &rect); // strips first
void CutRegion(TArea &list, const TArea &region);
void Intersect(TArea &list, const TRect &rect);
void IntersectCopy(TArea &to, const TArea &from, const TRect &rect);
void Swap(TArea &a, TArea &b);
void Pop(TArea &list, int16_t &x0, int16_t &y0, int16_t &x1, int16_t &y1);
void Bounds(const TArea &list, int16_t &x0, int16_t &y0, int16_t &x1, int16_t &y1);
void FreePool();
size_t PoolSize(); // spare records, for tests of their reuse
} // namespace RectList
void InvalidateRegionList(const TArea &region);

class TView
{
  public:
    int16_t x = 0, y = 0;
    int16_t width = 0, height = 0;
    TView *next = nullptr;
    TGroup *owner = nullptr;
    int16_t disabled = 0;
    TTimer *timer = nullptr;

    TView(int16_t width, int16_t height);
    TView(const TView &) = delete;
    TView &operator=(const TView &) = delete;
    virtual ~TView();                                   // 0
    virtual void Draw() = 0;                            // 1
    virtual int MouseEvent(TMouseRecord &record);       // 2
    virtual int KeyEvent(uint16_t key, uint16_t shift); // 3
    virtual int HandleEvent(TEvent &event);             // 4
    virtual int16_t PaletteBase() { return 0; }         // 5
    virtual void ClipToSelf();                          // 6
    virtual void ClipToContent() { ClipToSelf(); }      // 7
    virtual void Paint() { Draw(); }                    // 8

    void Resize(int16_t width, int16_t height);

    static void *operator new(size_t bytes) noexcept { return tk::Allocate(bytes); }
    static void operator delete(void *p) { tk::Free(p); }
};

class TGroup : public TView
{
  public:
    TView *first = nullptr;
    TView *current = nullptr;

    TGroup(int16_t width, int16_t height) : TView(width, height) {}
    ~TGroup() override;
    void Draw() override;
    int MouseEvent(TMouseRecord &record) override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    void ClipToContent() override;
    void Paint() override;

    void Insert(TView *child, int16_t x, int16_t y, TView *before);
    void Remove(TView *child);
    void SetCurrent(TView *child);
};

class TApplication : public TGroup
{
  public:
    int16_t done = 0;
    TEvent *queue = nullptr;
    TView *capture = nullptr;
    int16_t mouse_state = 4;
    const uint16_t *hot_keys = nullptr;
    int16_t quit = 0;
    int16_t active = 1;
    int16_t capture_button = 0; // which button the capture holds

    TApplication();
    // For tests: the application on a screen of their own (owned by it).
    explicit TApplication(TScreen *screen);
    ~TApplication() override;
    void Draw() override;
    int KeyEvent(uint16_t key, uint16_t shift) override;
    int HandleEvent(TEvent &event) override;
    void ClipToSelf() override;

    void Init(TScreen *screen, const char *title);
    int LookupPair(uint16_t command) const;
    void SetTitle(const char *text);
};

// The toolkit's globals.
struct TClip {
    TArea region;
    int16_t x = 0, y = 0; // absolute origin of the view being drawn
    int16_t palette = 0;  // its palette offset
    TView *cached = nullptr;
    int16_t whole = 0; // 1: the cache holds the whole view, 0: its content
};
namespace tk
{
extern TApplication *application;
extern TScreen *screen;
extern TArea valid_region, screen_region;
extern uint32_t idle_stamp;
extern TClip clip;
extern const uint8_t *palette;
extern int16_t palette_entries;
extern int16_t font_mode;
extern TView *under_mouse;
extern TTimer *timers;
extern int16_t modal_depth;
extern const uint16_t default_hot_keys[];
} // namespace tk

// Views and groups.
void InsertCentred(TGroup *group, TView *child);
void Destroy(TView *view);
void Select(TView *view);
void BringToFront(TGroup *group, TView *child);
void MoveTo(TView *view, int16_t x, int16_t y);
void SetDisabled(TView *view, int16_t count);
void Disable(TView *view);
void Enable(TView *view);
void DisableChildren(TGroup *group);
void EnableChildren(TGroup *group);
int IsFocused(const TView *view);
int IsShown(const TView *view);

// Events.
int SendMessage(TView *sender, uint16_t code, uint16_t kind, TView *target);
// Asks the control to take the focus (its own cmFocusMe).
void Focus(TView *control);
int SendEvent(TEvent &event, TView *sender, uint16_t code, uint16_t kind, TView *target);
void PostMessage(TView *sender, uint16_t code, uint16_t kind, TView *target);

// Timers (milliseconds on the BIOS clock).
void TimerInit(TTimer &timer);
void TimerStart(TTimer &timer, uint32_t ms);
void TimerStop(TTimer &timer);
int32_t TimerLeft(const TTimer &timer);
void StartViewTimer(TView *view, uint32_t ms);
void StopViewTimer(TView *view);
int32_t TimeToNextTimer();
bool TakeExpiredTimer(uint16_t &code, TView *&view);

// Colours; the built-in table is 546 bytes.
const uint8_t *DefaultPalette();
void SetPalette(TApplication *application, const uint8_t *table, int16_t length);
uint8_t ColourEntry(TView *view, int16_t index);
uint16_t Attribute(TView *view, int16_t i, int16_t j);

// Clipping and drawing.
void ClipChild(TGroup *group, TView *child);
void DropClipCache();
void ClipExtent(TView *view, int16_t &x, int16_t &y, int16_t &w, int16_t &h);
void PutCells(TView *view, int16_t x, int16_t y, int16_t w, int16_t h, const uint16_t *cells);
void InvalidateView(TView *view);
void InvalidateContent(TView *view);
int Redraw(TApplication *application);

// The run loop.
void RunLoop(TApplication *application);
int ProcessPending(TApplication *application);
int PollInput(TApplication *application, uint32_t timeout);
