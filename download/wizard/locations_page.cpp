/*
 * Builds two wizard pages, one that picks download locations and one that picks a snapshot. On the
 * first, a worker thread contacts the sites and fills the list and the country box through window
 * messages. The check marks become the settings' selected and unselected lists when the user goes
 * on, or goes back without a failed contact. The second reads the snapshot paths from the sheet
 * when it is first shown, so a contact has to come before it. Both pages hold the sheet by
 * reference and share its settings, and they change the wizard buttons by posted messages.
 */
#include "locations_page.h"

#include "engine_link.h"
#include "resource.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vd_wrapper.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vantor
{

namespace
{

// The worker asks the page's own thread to stop the animation timer.
constexpr UINT WM_STOP_SPINNER = WM_USER + 120;
// Reopens the label edit of an item (wParam) once the last edit has ended.
constexpr UINT WM_EDIT_AGAIN = WM_USER + 121;
constexpr UINT_PTR kSpinnerTimer = 100;
constexpr int kSpinnerIcons[8] = {IDI_SPIN_0, IDI_SPIN_1, IDI_SPIN_2, IDI_SPIN_3,
                                  IDI_SPIN_4, IDI_SPIN_5, IDI_SPIN_6, IDI_SPIN_7};
// Check boxes are state images, which a list view counts from 1; index 0 means that the row has no
// box.
constexpr int kStateUnchecked = 1, kStateChecked = 2;
// A location's text, terminating zero included.
constexpr int kTextCapacity = 260;

// Posted rather than sent, so the sheet sets the buttons after the current notification has
// returned, and the worker can call this without waiting for the page's thread.
void postButtons(HWND page, DWORD buttons)
{
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

bool same(const std::string &a, const std::string &b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

bool listed(const std::vector<std::string> &list, const std::string &text)
{
    for (const std::string &entry : list)
        if (same(entry, text))
            return true;
    return false;
}

// The text of a description before its first ','.
std::string countryOf(const std::string &description)
{
    // "Germany, Berlin" gives "Germany". Without a comma find returns npos and substr then yields
    // the whole text; an empty description stays empty.
    return description.substr(0, description.find(','));
}

// Reads one cell. Text that does not fit is cut to capacity - 1 characters, so callers with longer
// values must pass a larger capacity.
std::string itemText(HWND list, int item, int column, int capacity = kTextCapacity)
{
    // Filled with zeros, so the returned string is empty if the list writes nothing.
    std::vector<char> text(static_cast<size_t>(capacity), '\0');
    LVITEMA record{};
    record.iSubItem = column;
    record.pszText = text.data();
    record.cchTextMax = capacity;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&record));
    return text.data();
}

void setItemText(HWND list, int item, int column, const std::string &text)
{
    LVITEMA record{};
    record.iSubItem = column;
    // The structure serves reading and writing alike and so has a non-const pointer; for a set
    // message the list only reads the text.
    record.pszText = const_cast<char *>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item),
                 reinterpret_cast<LPARAM>(&record));
}

// Inserts at the index equal to the present count, which is the end of the list, and returns the
// new row's index, or -1 when the insertion fails.
int appendItem(HWND list, const std::string &text)
{
    LVITEMA record{};
    record.mask = LVIF_TEXT;
    record.iItem = ListView_GetItemCount(list);
    record.pszText = const_cast<char *>(text.c_str());
    return static_cast<int>(
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}

bool isChecked(HWND list, int item)
{
    // The state image index sits in bits 12 to 15: a checked row has 0x2000, and 0x2000 >> 12 is
    // 2.
    return (ListView_GetItemState(list, item, LVIS_STATEIMAGEMASK) >> 12) == kStateChecked;
}

// The change makes the list send LVN_ITEMCHANGED, so once a contact has succeeded a call here also
// leads to updateButtons.
void setChecked(HWND list, int item, bool on)
{
    ListView_SetItemState(list, item, INDEXTOSTATEIMAGEMASK(on ? kStateChecked : kStateUnchecked),
                          LVIS_STATEIMAGEMASK);
}

void addColumns(HWND list, const char *first, const char *second)
{
    RECT client;
    GetClientRect(list, &client);
    // Both columns get the same width; an odd client width loses a pixel, 301 giving 150 and 150.
    const int half = (client.right - client.left) / 2;
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = half;
    column.pszText = const_cast<char *>(first);
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.pszText = const_cast<char *>(second);
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
}

// Removes the first entry equal to text; replaces it when with is given.
void changeFirst(std::vector<std::string> *list, const std::string &text, const std::string *with)
{
    for (auto entry = list->begin(); entry != list->end(); ++entry)
        if (same(*entry, text)) {
            if (with)
                *entry = *with;
            else
                list->erase(entry);
            // Leaving at once is needed after erase, which makes the loop's iterator invalid.
            // Later duplicates stay as they are.
            return;
        }
}

// Page 228 ---------------------------------------------------------------------

class LocationsPage : public win32::PropPage
{
  public:
    LocationsPage(WizardSheet &sheet, HINSTANCE module)
        : PropPage(module, IDD_LOCATIONS, sheet.Title()), m_sheet(sheet)
    {
    }
    ~LocationsPage() override
    {
        // The worker runs with this object as its parameter, so it has to be stopped before the
        // members go.
        if (m_worker) {
            StopEngineWorker(m_worker);
            m_worker = nullptr;
        }
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND w = Window();
        SetDlgItemTextA(w, IDC_LOCATIONS_TEXT, UiString(15));
        SetDlgItemTextA(w, IDC_CONTACTING, UiString(16));
        SetDlgItemTextA(w, IDC_LOCATIONS_GROUP, UiString(17));
        SetDlgItemTextA(w, IDC_PLEASE_WAIT, UiString(18));
        SetDlgItemTextA(w, IDC_COUNTRY_LABEL, UiString(19));
        // Mask and value are the same bit, so other extended styles stay untouched. The boxes have
        // to exist before FillList sets check states.
        ListView_SetExtendedListViewStyleEx(list(), LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
        addColumns(list(), "URL", UiString(90));
        for (int i = 0; i < 8; ++i)
            m_icons[i] = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr),
                                                       MAKEINTRESOURCEA(kSpinnerIcons[i]),
                                                       IMAGE_ICON, 32, 32, 0));
        return 0;
    }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        switch (message) {
        case WM_TIMER:
            if (wparam == kSpinnerTimer) {
                // Steps through the eight icons and wraps, frame 7 being followed by 0.
                m_frame = (m_frame + 1) % 8;
                SendDlgItemMessageA(Window(), IDC_SPINNER, STM_SETICON,
                                    reinterpret_cast<WPARAM>(m_icons[m_frame]), 0);
            }
            return 0;
        case WM_STOP_SPINNER:
            KillTimer(Window(), kSpinnerTimer);
            return 0;
        case WM_EDIT_AGAIN:
            // A list view opens a label edit only while it has the focus, so the focus comes
            // first.
            SetFocus(list());
            ListView_EditLabel(list(), static_cast<int>(wparam));
            return 0;
        case WM_CONTEXTMENU: {
            // Screen coordinates are signed: on a monitor left of the primary one the low word
            // 0xFFF6 means -10, not 65526.
            const POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            if (ShowContextMenu(at)) {
                // A dialog procedure's return value only says that the message was handled; the
                // message's own result goes into DWLP_MSGRESULT.
                SetWindowLongPtrA(Window(), DWLP_MSGRESULT, 0);
                return TRUE;
            }
            return 0;
        }
        }
        return 0;
    }

    LRESULT OnCommand(UINT code, WPARAM wparam, LPARAM) override
    {
        if (code == CBN_SELCHANGE && LOWORD(wparam) == IDC_COUNTRY)
            SelectByCountry();
        return 0;
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        if (header->idFrom == IDC_LOCATIONS) {
            if (header->code == LVN_ENDLABELEDITA) {
                const auto *info = reinterpret_cast<const NMLVDISPINFOA *>(header);
                SetResult(EndLabelEdit(info->item.iItem, info->item.pszText));
                return TRUE;
            }
            // While the worker fills the list, every insertion and check mark arrives here as
            // well. Ignoring them until m_needContact is cleared keeps Next from being enabled too
            // early.
            if (header->code == LVN_ITEMCHANGED && !m_needContact)
                updateButtons();
            return FALSE;
        }
        switch (header->code) {
        case PSN_SETACTIVE:
            SetResult(OnActivate());
            return TRUE;
        case PSN_WIZNEXT:
            StoreSelection();
            // The result of PSN_WIZNEXT names the page to show by its dialog ID; 0 would mean the
            // next page in order.
            SetResult(IDD_SNAPSHOT);
            return TRUE;
        case PSN_WIZBACK:
            // StoreSelection rebuilds both site lists from the rows. After a failed contact there
            // are no rows, so storing would just wipe the saved choice.
            if (!m_contactFailed)
                StoreSelection();
            // The worker has to be out of the engine before DoneVantor is called, so the order of
            // these two matters.
            StopContacting();
            DoneVantor();
            SetResult(0);
            return TRUE;
        case PSN_QUERYCANCEL:
            if (m_sheet.ConfirmExit(Window())) {
                StopContacting();
                DoneVantor();
                // For PSN_QUERYCANCEL the meaning is reversed: FALSE lets the wizard close and
                // TRUE keeps it open.
                SetResult(FALSE);
            } else {
                SetResult(TRUE);
            }
            return TRUE;
        }
        return FALSE;
    }

  private:
    HWND list() const { return GetDlgItem(Window(), IDC_LOCATIONS); }
    HWND item(int id) const { return GetDlgItem(Window(), id); }
    WizardSettings &settings() { return m_sheet.Settings(); }

    // Runs each time the page is shown. After a successful contact it only refreshes the buttons
    // and keeps the list; otherwise it starts a new attempt, so going back and returning retries a
    // failed one.
    LRESULT OnActivate()
    {
        HWND w = Window();
        // The engine works with the window set here, so it is set before the worker starts.
        SetEngineWindow(w);
        m_sheet.RefreshBanner();
        ShowWindow(item(IDC_CONTACT_ERROR), SW_HIDE);
        m_contactFailed = false;
        if (!m_needContact) {
            updateButtons();
            return 0;
        }
        m_sheet.ReadBrowserProxy();
        // Next stays off until the worker has filled the list.
        postButtons(w, PSWIZB_BACK);
        m_frame = 0;
        SendDlgItemMessageA(w, IDC_SPINNER, STM_SETICON, reinterpret_cast<WPARAM>(m_icons[0]), 0);
        SetTimer(w, kSpinnerTimer, 400, nullptr);
        ShowContactingState();
        if (m_worker) // a finished attempt's handle
            StopEngineWorker(m_worker);
        // Created suspended so that the lower priority applies from the thread's first instruction
        // and m_worker is set before it runs.
        m_worker = CreateThread(nullptr, 0, contactSitesThread, this, CREATE_SUSPENDED, nullptr);
        if (m_worker) {
            SetThreadPriority(m_worker, THREAD_PRIORITY_BELOW_NORMAL);
            ResumeThread(m_worker);
        }
        return 0;
    }

    static DWORD WINAPI contactSitesThread(void *parameter)
    {
        static_cast<LocationsPage *>(parameter)->ContactSitesThread();
        return 0;
    }

    // The worker: the engine run, then the page shows its outcome through
    // window calls that the page's thread carries out.
    void ContactSitesThread()
    {
        HWND w = Window();
        m_sheet.ContactSites();
        // The outcome is judged by the URL list alone: no URL counts as a failed contact.
        if (!m_sheet.siteUrls.empty()) {
            FillList();
            FillCountries();
            // Cleared only after both fills, because OnNotify uses it to ignore the changes they
            // cause. From here on OnActivate makes no further contact.
            m_needContact = false;
            SendMessageA(w, WM_STOP_SPINNER, 0, 0);
            ShowListState();
            m_contactFailed = false;
            postButtons(w, PSWIZB_BACK | PSWIZB_NEXT);
        } else {
            // Sent, so the timer has stopped before the labels change. m_needContact stays true on
            // this path, which makes the next activation try again.
            SendMessageA(w, WM_STOP_SPINNER, 0, 0);
            ShowWindow(item(IDC_CONTACTING), SW_HIDE);
            ShowWindow(item(IDC_PLEASE_WAIT), SW_HIDE);
            ShowWindow(item(IDC_CONTACT_ERROR), SW_SHOW);
            m_contactFailed = true;
            postButtons(w, PSWIZB_BACK);
        }
    }

    void showStates(bool contacting)
    {
        // The error label is shown blank during a contact, so a text put into it later is visible
        // at once.
        SetDlgItemTextA(Window(), IDC_CONTACT_ERROR, "");
        for (int id : {IDC_CONTACTING, IDC_PLEASE_WAIT, IDC_CONTACT_ERROR, IDC_SPINNER})
            ShowWindow(item(id), contacting ? SW_SHOW : SW_HIDE);
        for (int id : {IDC_LOCATIONS_GROUP, IDC_COUNTRY_LABEL, IDC_LOCATIONS_TEXT, IDC_LOCATIONS,
                       IDC_COUNTRY})
            ShowWindow(item(id), contacting ? SW_HIDE : SW_SHOW);
    }
    void ShowContactingState() { showStates(true); }
    void ShowListState() { showStates(false); }

    // Rebuilds the rows from the sheet's URLs, then from user sites not among them. With URLs A
    // and B and user sites B and C the rows are A, B, C. A row is checked unless its URL is in
    // unselectedSites, so an unknown site starts checked.
    void FillList()
    {
        HWND l = list();
        WizardSettings &s = settings();
        ListView_DeleteAllItems(l);
        for (size_t i = 0; i < m_sheet.siteUrls.size(); ++i) {
            const int at = appendItem(l, m_sheet.siteUrls[i]);
            setChecked(l, at, !listed(s.unselectedSites, m_sheet.siteUrls[i]));
            // There may be fewer descriptions than URLs; a row without one gets an empty second
            // column.
            setItemText(l, at, 1,
                        i < m_sheet.siteDescriptions.size() ? m_sheet.siteDescriptions[i] : "");
        }
        for (const std::string &site : s.userSites) {
            if (listed(m_sheet.siteUrls, site))
                continue;
            // Added to the sheet's lists too, so the next FillList finds the site in the first
            // loop and does not list it twice.
            m_sheet.siteUrls.push_back(site);
            m_sheet.siteDescriptions.push_back(UiString(70));
            const int at = appendItem(l, site);
            setChecked(l, at, !listed(s.unselectedSites, site));
            setItemText(l, at, 1, UiString(70));
        }
    }

    // Entry 0 is a fixed text that SelectByCountry treats as no filter; the distinct countries of
    // column 1 follow. "Germany, Berlin" and "Germany, Ulm" together add one "Germany".
    void FillCountries()
    {
        HWND box = item(IDC_COUNTRY);
        SendMessageA(box, CB_RESETCONTENT, 0, 0);
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiString(128)));
        std::vector<std::string> countries;
        const int count = ListView_GetItemCount(list());
        for (int i = 0; i < count; ++i) {
            const std::string description = itemText(list(), i, 1);
            if (description.empty())
                continue;
            // UiString(70) is the description given to user sites and names no country.
            if (description.find(',') == std::string::npos && same(description, UiString(70)))
                continue;
            const std::string country = countryOf(description);
            if (listed(countries, country))
                continue;
            countries.push_back(country);
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(country.c_str()));
        }
        // Setting the selection by message sends no CBN_SELCHANGE, so SelectByCountry does not run
        // here.
        SendMessageA(box, CB_SETCURSEL, 0, 0);
    }

    void SelectByCountry()
    {
        HWND box = item(IDC_COUNTRY);
        const int chosen = static_cast<int>(SendMessageA(box, CB_GETCURSEL, 0, 0));
        // Covers CB_ERR (-1) as well as entry 0. Both rebuild the list with the check marks of the
        // stored settings.
        if (chosen <= 0) {
            FillList();
            return;
        }
        char country[kTextCapacity] = {};
        // CB_GETLBTEXT takes no buffer size, so the length is checked first: 259 characters and
        // the terminating zero just fit.
        if (SendMessageA(box, CB_GETLBTEXTLEN, chosen, 0) >= kTextCapacity)
            return;
        SendMessageA(box, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(country));
        const int count = ListView_GetItemCount(list());
        for (int i = 0; i < count; ++i) {
            const std::string description = itemText(list(), i, 1);
            // Sets the mark both ways: matching rows are checked and the others unchecked. Rows
            // without a description keep theirs.
            if (!description.empty())
                setChecked(list(), i, same(countryOf(description), country));
        }
    }

    // False means that no menu was shown, either because the point lies outside the list or
    // because the menu did not load; OnMessage then leaves the message to default handling.
    bool ShowContextMenu(POINT at)
    {
        RECT client;
        GetClientRect(list(), &client);
        POINT inside = at;
        ScreenToClient(list(), &inside);
        if (!PtInRect(&client, inside))
            return false;
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_LOCATIONS_MENU));
        if (!menu)
            return false;
        HMENU popup = GetSubMenu(menu, 0);
        static const struct {
            UINT command;
            int text;
        } kItems[] = {{IDM_SELECT_ALL, 43}, {IDM_UNSELECT_ALL, 44}, {IDM_INVERT, 45},
                      {IDM_ADD, 127},       {IDM_EDIT, 92},         {IDM_DELETE, 93}};
        // Replaces the resource's menu texts by those of UiString while keeping the command IDs
        // that runCommand switches on.
        for (const auto &entry : kItems)
            ModifyMenuA(popup, entry.command, MF_BYCOMMAND | MF_STRING, entry.command,
                        UiString(entry.text));
        // TPM_RETURNCMD returns the choice instead of posting WM_COMMAND. A dismissed menu gives
        // 0, which matches no case in runCommand.
        const UINT command = static_cast<UINT>(TrackPopupMenu(
            popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, Window(), nullptr));
        runCommand(command);
        // Destroys the popup as well, since it is a submenu of this menu.
        DestroyMenu(menu);
        return true;
    }

    void runCommand(UINT command)
    {
        HWND l = list();
        const int count = ListView_GetItemCount(l);
        switch (command) {
        case IDM_SELECT_ALL:
        case IDM_UNSELECT_ALL:
            for (int i = 0; i < count; ++i)
                setChecked(l, i, command == IDM_SELECT_ALL);
            break;
        case IDM_INVERT:
            for (int i = 0; i < count; ++i)
                setChecked(l, i, !isChecked(l, i));
            break;
        case IDM_EDIT: {
            // The selection mark is -1 when no row has been marked, and there is nothing to edit
            // then.
            const int marked = ListView_GetSelectionMark(l);
            if (marked >= 0) {
                SetFocus(l);
                ListView_EditLabel(l, marked);
            }
            break;
        }
        case IDM_DELETE:
            DeleteLocation();
            break;
        case IDM_ADD: {
            // Tells EndLabelEdit that the coming edit names a new row, so it has to be set before
            // the edit opens.
            m_adding = true;
            const int at = appendItem(l, "");
            SetFocus(l);
            ListView_EditLabel(l, at);
            break;
        }
        }
    }

    // The answer to the end of a label edit: whether the list takes the
    // edited text itself (it never does here: the page sets the text).
    LRESULT EndLabelEdit(int edited, const char *new_text)
    {
        // An empty text counts as a cancelled edit.
        const bool none = !new_text || !*new_text;
        if (m_adding) {
            AddLocation(edited, none ? nullptr : new_text);
            return FALSE;
        }
        if (none)
            return FALSE;
        WizardSettings &s = settings();
        // Read before the row changes, because the settings' entries are found by their old text.
        const std::string old_text = itemText(list(), edited, 0);
        const std::string text = new_text;
        changeFirst(&s.selectedSites, old_text, &text);
        changeFirst(&s.userSites, old_text, &text);
        changeFirst(&s.unselectedSites, old_text, &text);
        setItemText(list(), edited, 0, text);
        return FALSE;
    }

    void AddLocation(int edited, const char *new_text)
    {
        HWND l = list();
        if (!new_text) {
            m_adding = false;
            // The empty row that IDM_ADD appended is the last one, so a cancelled entry removes
            // exactly that.
            ListView_DeleteItem(l, ListView_GetItemCount(l) - 1);
            return;
        }
        std::string text = new_text;
        if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
            text.pop_back();
        const int count = ListView_GetItemCount(l);
        for (int i = 0; i < count; ++i) {
            if (i != edited && same(itemText(l, i, 0), text)) {
                char message[kTextCapacity + 128];
                std::snprintf(message, sizeof message, UiString(65), text.c_str());
                MessageBoxA(Window(), message, m_sheet.Title(), MB_OK | MB_ICONWARNING);
                // Posted because the current edit is still ending. m_adding stays true, so the
                // reopened edit comes back to this method.
                PostMessageA(Window(), WM_EDIT_AGAIN, static_cast<WPARAM>(edited), 0);
                return;
            }
        }
        m_adding = false;
        setItemText(l, edited, 0, text);
        setChecked(l, edited, true);
        m_sheet.siteUrls.push_back(text);
        m_sheet.siteDescriptions.push_back(UiString(70));
        setItemText(l, edited, 1, UiString(70));
        ListView_EnsureVisible(l, edited, FALSE);
        // Kept in the settings too, so a FillList on a new set of URLs still lists it.
        settings().userSites.push_back(text);
    }

    void DeleteLocation()
    {
        HWND l = list();
        const int marked = ListView_GetSelectionMark(l);
        if (marked < 0)
            return;
        WizardSettings &s = settings();
        // The text is the key into the three settings lists and has to be read before the row is
        // deleted.
        const std::string text = itemText(l, marked, 0);
        changeFirst(&s.selectedSites, text, nullptr);
        changeFirst(&s.userSites, text, nullptr);
        changeFirst(&s.unselectedSites, text, nullptr);
        ListView_DeleteItem(l, marked);
    }

    // Makes both lists anew from the rows, clearing them first so that repeated calls do not pile
    // up entries. Each row lands in exactly one of them.
    void StoreSelection()
    {
        WizardSettings &s = settings();
        s.selectedSites.clear();
        s.unselectedSites.clear();
        const int count = ListView_GetItemCount(list());
        for (int i = 0; i < count; ++i)
            (isChecked(list(), i) ? s.selectedSites : s.unselectedSites)
                .push_back(itemText(list(), i, 0));
    }

    // Stops a contact still running: the engine is stopped and the worker
    // waited for (never ended by force, which could leave an engine lock
    // held by a dead thread).
    void StopContacting()
    {
        if (m_worker) {
            StopEngineWorker(m_worker);
            m_worker = nullptr;
        }
        // Killing a timer that is not running does no harm, so no check is needed.
        KillTimer(Window(), kSpinnerTimer);
        Sleep(500);
    }

    // Next needs at least one checked location; the loop stops at the first one found.
    void updateButtons()
    {
        const int count = ListView_GetItemCount(list());
        bool any = false;
        for (int i = 0; i < count && !any; ++i)
            any = isChecked(list(), i);
        postButtons(Window(), any ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    }

    WizardSheet &m_sheet;
    // True until a contact has returned sites; written by the worker and read by the page's
    // thread.
    volatile bool m_needContact = true;
    volatile bool m_contactFailed = false;
    // Keeps the handle of a finished worker too, until the next attempt or StopContacting releases
    // it.
    HANDLE m_worker = nullptr;
    HICON m_icons[8] = {};
    int m_frame = 0;
    // True from IDM_ADD until the new row is accepted or cancelled, also across a refused
    // duplicate.
    bool m_adding = false;
};

// Page 251 ---------------------------------------------------------------------

class SnapshotPage : public win32::PropPage
{
  public:
    SnapshotPage(WizardSheet &sheet, HINSTANCE module)
        : PropPage(module, IDD_SNAPSHOT, sheet.Title()), m_sheet(sheet)
    {
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        SetDlgItemTextA(Window(), IDC_SNAPSHOT_TEXT1, UiString(112));
        SetDlgItemTextA(Window(), IDC_SNAPSHOT_TEXT2, UiString(113));
        addColumns(list(), UiString(110), UiString(111));
        return 0;
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        if (header->idFrom == IDC_SNAPSHOTS && header->code == NM_CLICK) {
            const auto *click = reinterpret_cast<const NMITEMACTIVATE *>(header);
            LVHITTESTINFO hit{};
            hit.pt = click->ptAction;
            // The hit test gives -1 for a click on empty space, which takes Next away.
            const bool on_item = ListView_HitTest(list(), &hit) >= 0;
            postButtons(Window(), on_item ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
            SetResult(on_item ? 0 : 1);
            return TRUE;
        }
        switch (header->code) {
        case PSN_SETACTIVE:
            m_sheet.RefreshBanner();
            // Filled at the first activation rather than at dialog creation, from the paths the
            // sheet holds by then. Later activations keep the user's row.
            if (m_firstTime) {
                FillList();
                m_firstTime = false;
            }
            SetResult(0);
            return TRUE;
        case PSN_WIZNEXT:
            StoreSelection();
            SetResult(IDD_CONTENT);
            return TRUE;
        case PSN_WIZBACK:
            StoreSelection();
            SetResult(IDD_LOCATIONS);
            return TRUE;
        case PSN_QUERYCANCEL:
            // Any non-zero result refuses the cancel, so the page's ID serves as TRUE here.
            SetResult(m_sheet.ConfirmExit(Window()) ? FALSE : IDD_SNAPSHOT);
            return TRUE;
        }
        return FALSE;
    }

  private:
    HWND list() const { return GetDlgItem(Window(), IDC_SNAPSHOTS); }

    bool FillList()
    {
        HWND l = list();
        ListView_DeleteAllItems(l);
        const std::vector<std::string> &paths = m_sheet.snapshotPaths;
        const std::vector<std::string> &descriptions = m_sheet.snapshotDescriptions;
        // These are row numbers, not indexes into paths; the two differ once a path has been
        // skipped.
        int preselected = -1, last = -1;
        for (size_t i = 0; i < paths.size(); ++i) {
            // A path the setting cannot hold whole would name another
            // snapshot once cut: it is not offered.
            if (paths[i].size() >= kPathCapacity)
                continue;
            const int at = appendItem(l, paths[i]);
            last = at;
            if (same(paths[i], m_sheet.Settings().snapshot))
                preselected = at;
            setItemText(l, at, 1, i < descriptions.size() ? descriptions[i] : "");
        }
        if (last < 0) {
            postButtons(Window(), PSWIZB_BACK);
            return false;
        }
        // Without a stored match the last row is chosen: for paths A, B and C that is C, row 2.
        if (preselected < 0)
            preselected = last;
        ListView_SetItemState(l, preselected, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        // Selecting a row does not move the selection mark, and StoreSelection reads the mark, so
        // it is set separately.
        ListView_SetSelectionMark(l, preselected);
        postButtons(Window(), PSWIZB_BACK | PSWIZB_NEXT);
        return true;
    }

    bool StoreSelection()
    {
        const int marked = ListView_GetSelectionMark(list());
        // Without a marked row the stored snapshot stays unchanged.
        if (marked < 0)
            return false;
        // Read with the setting's own capacity, since the default of itemText could cut a longer
        // path.
        m_sheet.Settings().snapshot = itemText(list(), marked, 0, static_cast<int>(kPathCapacity));
        return true;
    }

    WizardSheet &m_sheet;
    bool m_firstTime = true;
};

} // namespace

// The caller owns the page, and the sheet has to outlive it.
std::unique_ptr<win32::PropPage> CreateLocationsPage(WizardSheet &sheet, HINSTANCE module)
{
    return std::unique_ptr<win32::PropPage>(new LocationsPage(sheet, module));
}

std::unique_ptr<win32::PropPage> CreateSnapshotPage(WizardSheet &sheet, HINSTANCE module)
{
    return std::unique_ptr<win32::PropPage>(new SnapshotPage(sheet, module));
}

} // namespace vantor
