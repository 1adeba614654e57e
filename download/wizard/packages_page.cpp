/*
 * Shows a tree of packages with check boxes and turns the user's choice into a list of files to
 * download. A worker thread fetches and loads the package index, then hands over by sent messages
 * to the page's thread, which fills the tree. Every toggle changes both the tree's check states
 * and the index's selection set. On Next the selection is checked for missing dependencies,
 * ordered, measured against the free disk space and written to Files.lst, which also sets the
 * check marks when the tree is filled again. The callbacks given to the sheet are free functions
 * and reach the page through the engine window.
 */
#include "packages_page.h"

#include "dialogs.h"
#include "engine_link.h"
#include "install_tree.h"
#include "resource.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vd_wrapper.h"

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantor
{

namespace
{

// The worker asks the page's thread to stop the animation and to take over
// the loaded index.
constexpr UINT WM_STOP_SPINNER = WM_USER + 120;
constexpr UINT WM_INDEX_LOADED = WM_USER + 121; // wParam: loaded
// Gives a toggled item its final state once the tree has handled the click
// or key itself (it toggles between the first two check states only).
constexpr UINT WM_APPLY_STATE = WM_USER + 122;
constexpr UINT_PTR kSpinnerTimer = 100;
constexpr int kSpinnerIcons[8] = {IDI_SPIN_0, IDI_SPIN_1, IDI_SPIN_2, IDI_SPIN_3,
                                  IDI_SPIN_4, IDI_SPIN_5, IDI_SPIN_6, IDI_SPIN_7};
// Check states of the tree (state images).
constexpr int kNoBox = 0, kUnchecked = 1, kChecked = 2, kRequired = 3, kPartly = 4;
// Item images.
constexpr int kCategoryImage = 0, kOpenCategoryImage = 1, kRequiredImage = 2, kPackageImage = 3;
// What the required field adds to the packages: the required files' room.
constexpr unsigned long long kRequiredExtraKb = 102400;
// Counts characters without the terminating zero; Find adds one for it.
constexpr size_t kSearchChars = 1024;
constexpr size_t kListLineChars = 259;
// As the result of PSN_WIZNEXT, -1 keeps the wizard on this page.
constexpr LRESULT kStay = -1;

// The last search text, its last hit's path and the last tree choice, kept
// for the process.
std::string g_lastSearch;
// Points into the index's tree and owns nothing. Find refills it right before ExpandPath reads it.
std::vector<PackageTreeItem *> g_searchResult;
// Has to agree with the entry selected in the choice box and with the selection's mode; 1 stands
// for kModeAll.
int g_lastChoice = 1;
// IndexErrorCallback's buffer.
char g_indexError[1024];

void postButtons(HWND page, DWORD buttons)
{
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

// Gives the form in which m_fileList holds its names, so that file names match whatever their
// case. The check is for an empty string, which has nothing to convert.
std::string lower(std::string text)
{
    if (!text.empty())
        CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Bits of a check state for the parent's state.
unsigned stateBit(int state)
{
    // States 1 to 5 give 1 << state, so state 3 gives 8; any other state, such as kNoBox, gives 1.
    // Or-ing the bits of several siblings shows which states occur among them.
    switch (state) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    case 4:
        return 16;
    case 5:
        return 32;
    }
    return 1;
}

// Reads the or-ed bits of the children. Checked and required together are 4 | 8 = 12 and count as
// checked, while unchecked and checked are 2 | 4 = 6 and count as partly. A child without a box
// adds 1 and so also leads to partly.
int parentState(unsigned bits)
{
    if (bits == 2)
        return kUnchecked;
    if (bits == 4 || bits == 12)
        return kChecked;
    if (bits == 8)
        return kRequired;
    return kPartly;
}

// The state image index lies in bits 12 to 15, so 0x3000 gives 3, kRequired.
int treeState(HWND tree, HTREEITEM item)
{
    return static_cast<int>(TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12);
}

void setTreeState(HWND tree, HTREEITEM item, int state)
{
    TreeView_SetItemState(tree, item, INDEXTOSTATEIMAGEMASK(state), TVIS_STATEIMAGEMASK);
}

// AddTreeItems stored the pointer in lParam; the index owns the object. Null means that the item
// could not be read.
PackageTreeItem *itemData(HWND tree, HTREEITEM item)
{
    TVITEMA record{};
    record.mask = TVIF_PARAM | TVIF_HANDLE;
    record.hItem = item;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record)))
        return nullptr;
    return reinterpret_cast<PackageTreeItem *>(record.lParam);
}

std::string kbText(unsigned long long kb)
{
    return std::to_string(kb);
}

// Made on the heap by SetWaitDialog and owned by the dialog's thread once that has started.
struct WaitJob {
    HWND owner;
    HANDLE event; // the dialog's own handle of the page's event
    std::string text;
};

DWORD WINAPI waitDialogThread(void *parameter)
{
    std::unique_ptr<WaitJob> job(static_cast<WaitJob *>(parameter));
    WaitDialog dialog(job->event, job->text.c_str());
    // The dialog leaves its handle to us when the user ends it.
    if (dialog.DoModal(job->owner) == IDCANCEL)
        CloseHandle(job->event);
    return 0;
}

// Page 249 ---------------------------------------------------------------------

class PackagesPage : public win32::PropPage
{
  public:
    PackagesPage(WizardSheet &sheet, HINSTANCE module)
        : PropPage(module, IDD_PACKAGES, sheet.Title()), m_sheet(sheet), m_index(new PackageIndex)
    {
        // The sheet gets a plain pointer; the page keeps the ownership and takes the pointer back
        // in its destructor.
        m_sheet.SetPackageManager(m_index.get());
        m_sheet.indexErrorCallback = IndexErrorCallback;
        m_sheet.indexQuestionCallback = IndexDialogMesgFunc;
    }
    ~PackagesPage() override
    {
        if (Window())
            KillTimer(Window(), kSpinnerTimer);
        // The worker uses m_index and can open the wait dialog itself, so it is stopped before the
        // dialog is closed and before the members go.
        StopIndexThread();
        SetWaitDialog(false);
        m_sheet.SetPackageManager(nullptr);
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND w = Window();
        SetDlgItemTextA(w, IDC_PACKAGES_LABEL, UiString(106));
        SetDlgItemTextA(w, IDC_SEARCH_LABEL, UiString(132));
        SetDlgItemTextA(w, IDC_SIZE_LABEL, UiString(109));
        SetDlgItemTextA(w, IDC_INDEX_CONTACTING, UiString(107));
        SetDlgItemTextA(w, IDC_INDEX_WAIT, UiString(108));
        HWND choice = GetDlgItem(w, IDC_TREE_CHOICE);
        SendMessageA(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiString(133)));
        SendMessageA(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiString(134)));
        // Entry 1 fits the initial g_lastChoice. Selecting by message sends no CBN_SELCHANGE, so
        // ChooseTree does not run.
        SendMessageA(choice, CB_SETCURSEL, 1, 0);
        HINSTANCE module = GetModuleHandleA(nullptr);
        const struct {
            int control, icon, tip;
        } buttons[] = {{IDC_FIND, IDI_FIND, 135}, {IDC_CHECK_DEPENDENCIES, IDI_STAGE_DONE, 136}};
        for (const auto &button : buttons) {
            HANDLE icon = LoadImageA(module, MAKEINTRESOURCEA(button.icon), IMAGE_ICON, 16, 16, 0);
            SendDlgItemMessageA(w, button.control, BM_SETIMAGE, IMAGE_ICON,
                                reinterpret_cast<LPARAM>(icon));
            AddToolTip(w, button.control, UiString(button.tip));
        }
        for (int i = 0; i < 8; ++i)
            m_icons[i] = static_cast<HICON>(
                LoadImageA(module, MAKEINTRESOURCEA(kSpinnerIcons[i]), IMAGE_ICON, 32, 32, 0));
        return 0;
    }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM) override
    {
        switch (message) {
        case WM_TIMER:
            if (wparam == kSpinnerTimer) {
                m_frame = (m_frame + 1) % 8;
                SendDlgItemMessageA(Window(), IDC_INDEX_SPINNER, STM_SETICON,
                                    reinterpret_cast<WPARAM>(m_icons[m_frame]), 0);
            }
            return 0;
        case WM_STOP_SPINNER:
            KillTimer(Window(), kSpinnerTimer);
            return 0;
        case WM_INDEX_LOADED:
            IndexLoaded(wparam != 0);
            return 0;
        case WM_APPLY_STATE:
            // Refill clears the item, so a message still in the queue after a rebuild does not
            // touch a deleted handle.
            if (m_pendingItem) {
                setTreeState(tree(), m_pendingItem, m_pendingState);
                m_pendingItem = nullptr;
            }
            return 0;
        // Posted by IndexDialogMesgFunc when the user declines a question that may cancel the
        // download.
        case WM_ENGINE_USER_BREAK:
            OnUserBreak();
            SetResult(0);
            return TRUE;
        }
        return 0;
    }

    LRESULT OnCommand(UINT code, WPARAM wparam, LPARAM) override
    {
        switch (LOWORD(wparam)) {
        case IDC_TREE_CHOICE:
            if (code == CBN_SELCHANGE)
                ChooseTree();
            break;
        case IDC_FIND:
            if (code == BN_CLICKED)
                Find();
            break;
        case IDC_CHECK_DEPENDENCIES:
            if (code == BN_CLICKED)
                CheckSelection();
            break;
        case IDC_SEARCH:
            // Find can only be pressed while the box holds text. The focus is tracked because
            // Enter in the box arrives as Next.
            if (code == EN_CHANGE)
                EnableWindow(GetDlgItem(Window(), IDC_FIND),
                             GetWindowTextLengthA(GetDlgItem(Window(), IDC_SEARCH)) > 0);
            else if (code == EN_SETFOCUS)
                m_searchFocus = true;
            else if (code == EN_KILLFOCUS)
                m_searchFocus = false;
            break;
        }
        return 0;
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        if (header->idFrom == IDC_PACKAGE_TREE)
            return OnTreeNotify(header);
        switch (header->code) {
        case PSN_SETACTIVE:
            SetResult(OnActivate());
            return TRUE;
        case PSN_WIZNEXT:
            if (m_searchFocus) {
                // Enter in the search box searches.
                Find();
                SetResult(kStay);
            } else {
                // CheckSelection does the whole work of Next; a false result, such as a closed
                // dialog or a file that could not be written, keeps the user here.
                SetResult(CheckSelection() ? IDD_PROGRESS : kStay);
            }
            return TRUE;
        case PSN_WIZBACK:
            // The worker has to have left the engine before DoneVantor is called.
            StopIndexThread();
            DoneVantor();
            SetResult(IDD_CONTENT);
            return TRUE;
        case PSN_QUERYCANCEL:
            if (m_sheet.ConfirmExit(Window())) {
                StopIndexThread();
                DoneVantor();
                SetResult(FALSE);
            } else {
                // TRUE refuses the cancel and FALSE above allows it.
                SetResult(TRUE);
            }
            return TRUE;
        }
        return FALSE;
    }

    // Shows (after a wait) or closes the wait dialog; any thread.
    void SetWaitDialog(bool show)
    {
        if (!show) {
            // The exchange takes the handle in one step, so of two threads closing at once just
            // one signals and closes it. The dialog waits on its own duplicate, which this
            // CloseHandle leaves open.
            if (HANDLE event = m_waitEvent.exchange(nullptr)) {
                SetEvent(event);
                CloseHandle(event);
            }
            return;
        }
        HANDLE event = m_waitEvent.load();
        if (!event) {
            // Manual reset, so the event stays signalled even if the dialog starts waiting after
            // it was set.
            HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (!made)
                return;
            // If another thread stored its event first, the exchange fails and loads that handle
            // into event; the one made here is then closed, so both threads use the same event.
            if (m_waitEvent.compare_exchange_strong(event, made))
                event = made;
            else
                CloseHandle(made);
        }
        // The dialog's thread gets a handle of its own, so the page may close m_waitEvent at any
        // moment.
        HANDLE own = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &own, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return;
        // m_waitText serves one dialog: it is cleared once the thread has started, and the next
        // dialog falls back to UiString(105).
        auto *job = new WaitJob{Window(), own, m_waitText.empty() ? UiString(105) : m_waitText};
        if (HANDLE thread = CreateThread(nullptr, 0, waitDialogThread, job, 0, nullptr)) {
            CloseHandle(thread);
            m_waitText.clear();
        } else {
            // Without a thread nobody takes over the job, so its handle and memory are released
            // here.
            CloseHandle(own);
            delete job;
        }
    }

  private:
    HWND tree() const { return GetDlgItem(Window(), IDC_PACKAGE_TREE); }
    WizardSettings &settings() { return m_sheet.Settings(); }
    SelectionSet &selection() { return *m_index->GetSelectionSet(); }
    // Builds the full path of a file in the download folder.
    std::string dirFile(const char *name) { return settings().downloadDir + "\\" + name; }

    LRESULT OnActivate()
    {
        HWND w = Window();
        SetEngineWindow(w);
        m_sheet.RefreshBanner();
        // Stays true until IndexLoaded has filled the tree, so returning to the page after a
        // failed attempt starts a new one.
        if (m_firstTime) {
            postButtons(w, PSWIZB_BACK);
            m_frame = 0;
            SendDlgItemMessageA(w, IDC_INDEX_SPINNER, STM_SETICON,
                                reinterpret_cast<WPARAM>(m_icons[0]), 0);
            SetTimer(w, kSpinnerTimer, 400, nullptr);
            ShowTree(false);
            if (m_thread) // a finished attempt's handle
                StopEngineWorker(m_thread);
            // Created suspended so that the lower priority applies from the start and m_thread is
            // set before the worker runs.
            m_thread = CreateThread(nullptr, 0, indexLoadThread, this, CREATE_SUSPENDED, nullptr);
            if (m_thread) {
                SetThreadPriority(m_thread, THREAD_PRIORITY_BELOW_NORMAL);
                ResumeThread(m_thread);
            }
        } else {
            postButtons(w, PSWIZB_BACK | PSWIZB_NEXT);
        }
        // Refreshed on each activation, as the free space may have changed since the last one.
        ShowFreeSpace();
        return 0;
    }

    void ShowFreeSpace()
    {
        SetDlgItemTextA(Window(), IDC_AVAILABLE_KB,
                        kbText(m_sheet.GetFreeDiskSpace() / 1024).c_str());
    }

    // Swaps two sets of controls, so one is shown while the other is hidden. The error label
    // belongs to the loading set and starts out blank, which makes a later error text visible at
    // once.
    void ShowTree(bool show)
    {
        static const int treeView[] = {
            IDC_TREE_CHOICE, IDC_PACKAGES_LABEL, IDC_PACKAGE_TREE,       IDC_SEARCH_LABEL,
            IDC_SEARCH,      IDC_FIND,           IDC_CHECK_DEPENDENCIES, IDC_SIZE_LABEL,
            IDC_SIZE_LINE,   IDC_REQUIRED_KB,    IDC_AVAILABLE_KB,       IDC_PACKAGE_DESCRIPTION};
        static const int loadingView[] = {IDC_INDEX_SPINNER, IDC_INDEX_CONTACTING, IDC_INDEX_WAIT,
                                          IDC_CONTACT_ERROR};
        for (int id : treeView)
            ShowWindow(GetDlgItem(Window(), id), show ? SW_SHOW : SW_HIDE);
        for (int id : loadingView)
            ShowWindow(GetDlgItem(Window(), id), show ? SW_HIDE : SW_SHOW);
        SetDlgItemTextA(Window(), IDC_CONTACT_ERROR, "");
    }

    static DWORD WINAPI indexLoadThread(void *parameter)
    {
        static_cast<PackagesPage *>(parameter)->IndexLoadThread();
        return 0;
    }

    // The worker: the index download (in the user's language, else in
    // English) and its load; the page's thread shows the outcome.
    void IndexLoadThread()
    {
        HWND w = Window();
        const std::string code = LanguageCode();
        // A code that is not two characters long means the English index. "de" gives
        // "Packages.de.gz" to fetch and "Packages.de" to load.
        bool english = code.size() != 2;
        std::string local = english ? "\\Packages" : "\\Packages." + code;
        std::string remote = english ? "Packages.gz" : "Packages." + code + ".gz";
        // Only the English attempt reports: a missing translation is silent.
        bool done = m_sheet.DownloadSingleFile(remote.c_str(), english);
        // The translated index could not be fetched, so the English one is tried, this time with
        // error reports.
        if (!done && !english) {
            english = true;
            local = "\\Packages";
            remote = "Packages.gz";
            done = m_sheet.DownloadSingleFile(remote.c_str(), true);
        }
        std::string path = settings().downloadDir + local;
        // A translated index takes the plain name and replaces an older file of that name. If the
        // move fails, path still names the translated file and loading goes on from there.
        if (done && local != "\\Packages") {
            const std::string english_path = dirFile("Packages");
            if (MoveFileExA(path.c_str(), english_path.c_str(),
                            MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING))
                path = english_path;
        }
        // Sent, so the timer has stopped before the worker goes on.
        SendMessageA(w, WM_STOP_SPINNER, 0, 0);
        if (!done)
            return; // the engine's error text stays in label 243
        // SetWaitDialog copies the text when it starts the dialog, so it has to be set first.
        m_waitText = UiString(139);
        SetWaitDialog(true);
        // The order matters: the checks read the loaded index, and && skips them when an earlier
        // step fails. One refused file name rejects the whole index.
        const bool loaded = m_index->LoadIndex(path, true) && m_index->CheckVirtualPackages() &&
                            PackageFileNamesSafe(*m_index);
        // Sent rather than posted: the worker waits until the tree is filled, so the wait dialog
        // stays up for that time too.
        SendMessageA(w, WM_INDEX_LOADED, loaded, 0);
        SetWaitDialog(false);
    }

    void IndexLoaded(bool loaded)
    {
        HWND w = Window();
        // The loading view stays with the message, and m_firstTime stays true, so the next
        // activation tries again.
        if (!loaded) {
            SetDlgItemTextA(w, IDC_CONTACT_ERROR, UiString(123));
            postButtons(w, PSWIZB_BACK);
            return;
        }
        // Mode, choice box and g_lastChoice are set together; ChooseTree compares with
        // g_lastChoice and would ignore a real change if they differed.
        selection().SetMode(kModeAll);
        SendDlgItemMessageA(w, IDC_TREE_CHOICE, CB_SETCURSEL, 1, 0);
        g_lastChoice = 1;
        FillTree();
        ShowTree(true);
        postButtons(w, PSWIZB_BACK | PSWIZB_NEXT);
        m_firstTime = false;
    }

    void StopIndexThread()
    {
        if (m_thread) {
            StopEngineWorker(m_thread);
            m_thread = nullptr;
        }
    }

    void OnUserBreak()
    {
        // IndexDialogMesgFunc left the download paused. It has to run again before the worker can
        // be waited for.
        ResumeDownload();
        StopIndexThread();
        DoneVantor();
        // Goes to the locations page, which is given by its dialog ID rather than by its position.
        SendMessageA(GetParent(Window()), PSM_SETCURSELID, 0, IDD_LOCATIONS);
    }

    // The tree ---------------------------------------------------------------

    void FillTree()
    {
        HWND t = tree();
        HINSTANCE module = GetModuleHandleA(nullptr);
        // The image lists are loaded once and reused by later calls.
        if (!m_images) {
            m_images = ImageList_LoadImageA(module, MAKEINTRESOURCEA(IDB_PACKAGE_ITEMS), 20, 0,
                                            CLR_DEFAULT, IMAGE_BITMAP, LR_CREATEDIBSECTION);
            m_states = ImageList_LoadImageA(module, MAKEINTRESOURCEA(IDB_PACKAGE_STATES), 16, 0,
                                            RGB(255, 0, 255), IMAGE_BITMAP, LR_CREATEDIBSECTION);
        }
        TreeView_SetImageList(t, m_images, TVSIL_NORMAL);
        TreeView_SetImageList(t, m_states, TVSIL_STATE);
        // Has to come before Refill, since ItemState looks up the file names read here.
        ReadFileList();
        Refill(false);
    }

    // Replaces the tree's items by those of the current root.
    void Refill(bool from_selection)
    {
        HWND t = tree();
        // The handle belongs to an item that is about to be deleted.
        m_pendingItem = nullptr;
        // Drawing is off while the items are replaced, so the tree does not repaint for each
        // insertion.
        SendMessageA(t, WM_SETREDRAW, FALSE, 0);
        TreeView_DeleteAllItems(t);
        m_lastPackage = nullptr;
        // Starts with the root's children, so the root itself does not appear as an item.
        if (PackageTreeItem *root = selection().CurrentRoot())
            AddTreeItems(root->FirstChild(), TVI_ROOT, from_selection);
        TreeView_SortChildren(t, TVI_ROOT, FALSE);
        // The selection's counts and size, once for all the packages.
        uint32_t kb = 0;
        // Passing the package's present state leaves the selection as it is; the call is made for
        // the size it returns in kb.
        if (m_lastPackage)
            selection().SelectItem(m_lastPackage, kb, m_lastPackage->IsSelected());
        // A selection of 5000 KB is shown as 5000 + 102400 = 107400.
        SetDlgItemTextA(Window(), IDC_REQUIRED_KB, kbText(kb + kRequiredExtraKb).c_str());
        SendMessageA(t, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(t, nullptr, TRUE);
    }

    // Inserts the item and its following siblings under the parent, each
    // with its children; true when a package was among them.
    bool AddTreeItems(PackageTreeItem *item, HTREEITEM parent, bool from_selection)
    {
        HWND t = tree();
        bool packages = false;
        HTREEITEM last = nullptr;
        int last_state = kNoBox;
        for (; item; item = item->NextSibling()) {
            // An item counts as a category only if it has children; one without is treated as a
            // package.
            const bool category = item->FirstChild() != nullptr;
            std::string text = item->Name();
            if (!category) {
                char size[32];
                // The size is in bytes: 2048000 becomes "  (2000 KB)". The name comes first in the
                // label, so sorting by label sorts by name.
                std::snprintf(size, sizeof size, "  (%d KB)",
                              static_cast<int>(item->Size() / 1024));
                text += size;
            }
            const int state = ItemState(item, from_selection);
            const int image =
                category ? kCategoryImage : (item->IsRequired() ? kRequiredImage : kPackageImage);
            TVINSERTSTRUCTA insert{};
            insert.hParent = parent;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask =
                TVIF_TEXT | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
            insert.item.pszText = const_cast<char *>(text.c_str());
            insert.item.state = INDEXTOSTATEIMAGEMASK(state);
            insert.item.stateMask = TVIS_STATEIMAGEMASK;
            insert.item.iImage = image;
            insert.item.iSelectedImage = category ? kOpenCategoryImage : image;
            insert.item.lParam = reinterpret_cast<LPARAM>(item);
            HTREEITEM added = reinterpret_cast<HTREEITEM>(
                SendMessageA(t, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
            // A failed insertion leaves out the item together with its children.
            if (!added)
                continue;
            if (!category) {
                // Counted once the whole tree is in (Refill).
                item->SetSelected(state != kUnchecked);
                m_lastPackage = item;
                packages = true;
                last = added;
                last_state = state;
            } else if (AddTreeItems(item->FirstChild(), added, from_selection)) {
                TreeView_SortChildren(t, added, FALSE);
                packages = true;
                last = added;
                // The nested call has already set this category's state from its children, so the
                // state is read back from the tree.
                last_state = treeState(t, added);
            } else {
                TreeView_SortChildren(t, added, FALSE);
            }
        }
        // The parent's state follows from all its children, once they are in.
        if (last && parent != TVI_ROOT)
            setTreeState(t, parent, ParentState(last, last_state));
        return packages;
    }

    int ItemState(PackageTreeItem *item, bool from_selection)
    {
        // Used when the view changes: the marks follow the selection set, so the user's choice
        // survives the rebuild.
        if (from_selection) {
            if (item->State() == kStateNone)
                return kUnchecked;
            return item->IsRequired() ? kRequired : kChecked;
        }
        // With names from Files.lst, a package is checked only if its file is listed. Without such
        // names this branch is skipped and everything starts checked or required.
        if (!item->FirstChild() && !m_fileList.empty()) {
            PackageRecord *record = nullptr;
            // A tree item without a record in the index gets no check box.
            if (!m_index->FindPackage(item->Name(), record) || !record)
                return kNoBox;
            const bool listed = record->filename && m_fileList.count(lower(record->filename)) != 0;
            if (!listed)
                return kUnchecked;
            return item->IsRequired() ? kRequired : kChecked;
        }
        return item->IsRequired() ? kRequired : kChecked;
    }

    // The state of the item's parent when the item has the given state and
    // its siblings theirs.
    int ParentState(HTREEITEM item, int state)
    {
        HWND t = tree();
        HTREEITEM parent = TreeView_GetParent(t, item);
        // The item's own state comes from the argument, because the tree may still show the old
        // one; the loop then reads the siblings only.
        unsigned bits = stateBit(state);
        for (HTREEITEM at = TreeView_GetChild(t, parent); at; at = TreeView_GetNextSibling(t, at))
            if (at != item)
                bits |= stateBit(treeState(t, at));
        return parentState(bits);
    }

    // Walks up to the top level, each parent's new state being the input for the next step.
    // Unchecking one of two checked packages gives 2 | 4 = 6, so the parent becomes partly
    // checked, and so does every category above it.
    void UpdateParentStates(HTREEITEM item, int state)
    {
        HWND t = tree();
        for (HTREEITEM parent = TreeView_GetParent(t, item); parent;
             parent = TreeView_GetParent(t, item)) {
            state = ParentState(item, state);
            setTreeState(t, parent, state);
            item = parent;
        }
    }

    void SetChildStates(HTREEITEM item, int state)
    {
        HWND t = tree();
        for (HTREEITEM child = TreeView_GetChild(t, item); child;
             child = TreeView_GetNextSibling(t, child)) {
            int own = state;
            // A selected child gets the required or the plain mark by its own kind, not by its
            // parent's.
            if (state != kUnchecked)
                if (PackageTreeItem *data = itemData(t, child))
                    own = data->IsRequired() ? kRequired : kChecked;
            setTreeState(t, child, own);
            // Passes on the requested state rather than own, so each level decides anew between
            // required and checked.
            SetChildStates(child, state);
        }
    }

    void ToggleItem()
    {
        ShowFreeSpace();
        HWND t = tree();
        HTREEITEM item = TreeView_GetSelection(t);
        if (!item)
            return;
        PackageTreeItem *data = itemData(t, item);
        // Only an unchecked item gets selected. Checked, required and partly checked ones become
        // unchecked, with their children.
        const bool select = treeState(t, item) == kUnchecked;
        int state = kUnchecked;
        if (select)
            state = data && data->IsRequired() ? kRequired : kChecked;
        uint32_t kb = 0;
        // Brings the selection set in line with the tree and returns the selected size in kb.
        if (data)
            selection().SelectItem(data, kb, select);
        // Children first, then parents: the item's new state is passed on as an argument, as the
        // tree does not have it yet.
        SetChildStates(item, state);
        UpdateParentStates(item, state);
        // The tree advances the check box itself after this notification:
        // the final state follows once it has.
        m_pendingItem = item;
        m_pendingState = state;
        PostMessageA(Window(), WM_APPLY_STATE, 0, 0);
        // An empty selection shows 0 without the extra room; 1 KB shows 102401.
        SetDlgItemTextA(Window(), IDC_REQUIRED_KB,
                        kbText(kb == 0 ? 0 : kb + kRequiredExtraKb).c_str());
    }

    LRESULT OnTreeNotify(NMHDR *header)
    {
        HWND t = tree();
        switch (header->code) {
        case NM_CLICK: {
            TVHITTESTINFO hit{};
            // NM_CLICK carries no position, so it is taken from the message. The casts keep
            // negative coordinates on monitors left of or above the primary one.
            const DWORD at = GetMessagePos();
            hit.pt.x = static_cast<short>(LOWORD(at));
            hit.pt.y = static_cast<short>(HIWORD(at));
            ScreenToClient(t, &hit.pt);
            // Only a click on the check box toggles; clicks on the label or the icon just select.
            if (TreeView_HitTest(t, &hit) && (hit.flags & TVHT_ONITEMSTATEICON)) {
                // ToggleItem works on the selected item, so the clicked one is selected first.
                TreeView_SelectItem(t, hit.hItem);
                ToggleItem();
            }
            return FALSE;
        }
        case TVN_KEYDOWN:
            if (reinterpret_cast<NMTVKEYDOWN *>(header)->wVKey == VK_SPACE) {
                ToggleItem();
                // A non-zero result keeps the space out of the tree's incremental search.
                SetResult(1);
                return TRUE;
            }
            return FALSE;
        // Both forms are accepted because only lParam is read, which lies at the same place in the
        // two structures.
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: {
            const auto *change = reinterpret_cast<NMTREEVIEWA *>(header);
            ShowDescription(reinterpret_cast<PackageTreeItem *>(change->itemNew.lParam));
            return FALSE;
        }
        }
        return FALSE;
    }

    // A null item clears the field. Categories show their description alone, packages the version
    // line first.
    void ShowDescription(PackageTreeItem *item)
    {
        std::string text;
        if (item && item->FirstChild())
            text = item->Description();
        else if (item)
            text = std::string(UiString(102)) + " " + item->Version() + "\r\n\r\n" +
                   item->Description();
        SetDlgItemTextA(Window(), IDC_PACKAGE_DESCRIPTION, text.c_str());
    }

    void ChooseTree()
    {
        const int choice =
            static_cast<int>(SendDlgItemMessageA(Window(), IDC_TREE_CHOICE, CB_GETCURSEL, 0, 0));
        // Covers CB_ERR and choosing the same entry again, either of which would rebuild the tree
        // for nothing.
        if (choice < 0 || choice == g_lastChoice)
            return;
        g_lastChoice = choice;
        BusyCursor busy;
        selection().SetMode(choice == 0 ? kModeView : kModeAll);
        // Passing true takes the marks from the selection set instead of Files.lst.
        Refill(true);
    }

    void Find()
    {
        BusyCursor busy;
        char text[kSearchChars + 1] = "";
        GetDlgItemTextA(Window(), IDC_SEARCH, text, sizeof text);
        std::vector<PackageTreeItem *> path;
        bool found;
        // A new text, compared without regard to case, searches with true as last argument. The
        // same text again searches with false, and if that finds nothing, once more with true.
        if (lstrcmpiA(text, g_lastSearch.c_str()) != 0) {
            g_lastSearch = text;
            found = selection().Search(text, path, true);
        } else {
            found = selection().Search(text, path, false) || selection().Search(text, path, true);
        }
        // Without a hit the tree and the last path stay as they are.
        if (found) {
            g_searchResult = path;
            ExpandPath();
        }
    }

    void ExpandPath()
    {
        HWND t = tree();
        HTREEITEM level = TreeView_GetRoot(t);
        // The path runs from the top level down, and each step searches one level by object
        // pointer. A missing item, for instance one that could not be inserted, ends the walk
        // there.
        for (PackageTreeItem *wanted : g_searchResult) {
            HTREEITEM at = level;
            while (at && itemData(t, at) != wanted)
                at = TreeView_GetNextSibling(t, at);
            if (!at)
                return;
            // Selecting also updates the description, through the tree's TVN_SELCHANGED
            // notification.
            TreeView_SelectItem(t, at);
            TreeView_Expand(t, at, TVE_EXPAND);
            level = TreeView_GetChild(t, at);
        }
    }

    // Next -----------------------------------------------------------------

    bool CheckSelection()
    {
        // Works in stages, each of which may keep the user on the page: resolve dependencies,
        // build the package list, compare the size with the free space, confirm a split, write
        // Files.lst. The settings are filled along the way, so a late refusal leaves them changed;
        // the next call builds them anew.
        WizardSettings &s = settings();
        NameSet names;
        selection().CollectSelected(names);
        if (names.empty()) {
            m_sheet.ShowMessage(Window(), 103, MB_ICONWARNING);
            return false;
        }
        s.downloadOnlyPackages.clear();
        DependencyMap missing;
        // The index's selection is rebuilt from the chosen names, and missing receives the
        // packages whose dependencies stay open.
        m_index->ClearSelection();
        m_index->AddWithDependencies(names, missing, true);
        bool split = false;
        if (!missing.empty()) {
            std::string text;
            for (const auto &entry : missing) {
                // One line per package, with its open dependencies indented below it.
                text += entry.first + "\r\n";
                for (const std::string &dependency : entry.second)
                    text += "\t" + dependency + "\r\n";
            }
            INT_PTR answer;
            {
                BusyCursor busy;
                DependencyDialog dialog(text.c_str());
                answer = dialog.DoModal(Window());
            }
            if (answer == IDC_RESOLVE) {
                m_index->CompleteSelection();
                // The selection is complete now, so a list left by an earlier Continue no longer
                // applies.
                DeleteFileA(dirFile(".unresolved").c_str());
                s.downloadOnlyPackages.clear();
            } else if (answer == IDC_CONTINUE) {
                if (!WriteUnresolved())
                    return false;
                split = true;
            } else {
                // Every other answer, closing the dialog included, returns to the tree.
                return false;
            }
        }
        // Ordered before the groups are read, because they are added to the settings in the order
        // they come.
        m_index->OrderSelection();
        s.selectedPackages.clear();
        std::vector<PackageRecord *> group;
        for (size_t number = 0; m_index->GetLocationPackages(number, group); ++number)
            s.selectedPackages.insert(s.selectedPackages.end(), group.begin(), group.end());
        // WriteUnresolved took these packages out of the index's selection, so the groups lack
        // them. They are still downloaded and go to the end.
        for (const std::string &name : s.downloadOnlyPackages) {
            PackageRecord *record = nullptr;
            if (m_index->FindPackage(name, record) && record)
                s.selectedPackages.push_back(record);
        }
        s.downloadFiles.clear();
        // The size starts with the required files, and each package's bytes are added to it.
        unsigned long long total = m_sheet.BuildRequiredFilesList();
        for (const PackageRecord *record : s.selectedPackages) {
            if (record->filename)
                s.downloadFiles.push_back(record->filename);
            total += record->size;
        }
        // Both values are in bytes. A total of 5000000000 would not fit in 32 bits, but as
        // megabytes it is 4768.
        if (total > m_sheet.GetFreeDiskSpace()) {
            char text[512];
            // The format takes a 32-bit number: the megabytes.
            std::snprintf(text, sizeof text, UiString(104),
                          static_cast<unsigned long>(total / 1048576));
            MessageBoxExA(Window(), text, m_sheet.Title(), MB_ICONERROR, GetSystemDefaultLangID());
            return false;
        }
        if (split) {
            std::vector<std::string> selected;
            for (const PackageRecord *record : s.selectedPackages)
                selected.push_back(record->name);
            InstallSplitDialog dialog(selected, s.downloadOnlyPackages);
            // Only OK goes on; nothing has been written to Files.lst yet.
            if (dialog.DoModal(Window()) != IDOK)
                return false;
        }
        if (!WriteFileList())
            return false;
        // Missing dependencies have changed the selection. The tree is refilled from m_fileList,
        // which WriteFileList has just set to the final files.
        if (!missing.empty())
            Refill(false);
        return true;
    }

    // Returns false in every case, so a caller can report and fail in one statement.
    bool createFailed(const std::string &path)
    {
        char text[600];
        std::snprintf(text, sizeof text, "Failed to create file: %s", path.c_str());
        MessageBoxExA(Window(), text, m_sheet.Title(), MB_ICONERROR, GetSystemDefaultLangID());
        return false;
    }

    // DIR\.unresolved: the packages that must go to have the rest
    // consistent, also those a removal leaves unresolved in turn.
    bool WriteUnresolved()
    {
        WizardSettings &s = settings();
        s.downloadOnlyPackages.clear();
        NameSet names;
        selection().CollectSelected(names);
        const std::string path = dirFile(".unresolved");
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return createFailed(path);
        // Each round rebuilds the selection from the remaining names and takes out those reported
        // as incomplete. If B lacks X and A is then reported for lacking B, B goes in the first
        // round and A in the second.
        for (;;) {
            DependencyMap missing;
            m_index->ClearSelection();
            m_index->AddWithDependencies(names, missing, true);
            size_t removed = 0;
            for (const auto &entry : missing) {
                PackageRecord *record = nullptr;
                // Only packages still among the names can be taken out; others reported here are
                // passed over.
                if (!m_index->FindPackage(entry.first, record) || !record ||
                    !names.count(entry.first))
                    continue;
                std::fprintf(file, "%s\n", record->filename ? record->filename : "");
                s.downloadOnlyPackages.push_back(entry.first);
                names.erase(entry.first);
                ++removed;
            }
            // Without a removal the next round would report the same again, so the loop ends.
            // Otherwise names shrinks each time, which bounds the rounds.
            if (missing.empty() || removed == 0)
                break;
        }
        std::fclose(file);
        return true;
    }

    bool WriteFileList()
    {
        const std::string path = dirFile("Files.lst");
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return createFailed(path);
        // The set in memory is rebuilt along with the file, so a later Refill needs no reading.
        m_fileList.clear();
        for (const PackageRecord *record : settings().selectedPackages) {
            const char *name = record->filename ? record->filename : "";
            std::fprintf(file, "%s\n", name);
            m_fileList.insert(lower(name));
        }
        // Buffered data may reach the disk only at fclose, so a full disk can show up here and is
        // reported like a failed open.
        return std::fclose(file) == 0 || createFailed(path);
    }

    bool ReadFileList()
    {
        m_fileList.clear();
        const std::string path = dirFile("Files.lst");
        std::vector<std::string> lines;
        // A missing or unreadable file returns with the set empty, and ItemState then checks all
        // packages.
        if (!m_sheet.FileExists(path.c_str(), false) || !ReadListFile(path, kListLineChars, &lines))
            return false;
        for (const std::string &line : lines)
            m_fileList.insert(lower(line));
        return true;
    }

    WizardSheet &m_sheet;
    // Owns the records and tree items to which the tree's lParam values, m_lastPackage and
    // g_searchResult point.
    std::unique_ptr<PackageIndex> m_index;
    bool m_firstTime = true;
    HANDLE m_thread = nullptr;
    // Atomic because the worker and the page's thread both open and close the wait dialog.
    std::atomic<HANDLE> m_waitEvent{nullptr};
    std::string m_waitText;
    bool m_searchFocus = false;
    std::set<std::string> m_fileList; // Files.lst, in lower case
    HICON m_icons[8] = {};
    int m_frame = 0;
    HIMAGELIST m_images = nullptr, m_states = nullptr;
    // The last package inserted by AddTreeItems; Refill uses it to ask for the selection's size.
    PackageTreeItem *m_lastPackage = nullptr;
    // The item whose state WM_APPLY_STATE still has to set; null when nothing is pending.
    HTREEITEM m_pendingItem = nullptr;
    int m_pendingState = 0;
};

} // namespace

// Tests the last part of every package's file name with IsHandOverName; "pool/a/b.pkg" is tested
// as "b.pkg". Records without a file name are skipped, and the first refused name ends the test.
bool PackageFileNamesSafe(const PackageIndex &index)
{
    for (PtrListNode *node = index.Packages().Nodes().Head(); node; node = node->next) {
        const auto *graph = static_cast<const GraphNode *>(node->data);
        const auto *record = static_cast<const PackageRecord *>(graph->data);
        if (!record || !record->filename)
            continue;
        const std::string name = record->filename;
        const size_t slash = name.rfind('/');
        if (!IsHandOverName(slash == std::string::npos ? name : name.substr(slash + 1)))
            return false;
    }
    return true;
}

// Ignores its argument and takes the text from FormatStatusMessage. The label belongs to the
// window last given to SetEngineWindow, so the active page shows the error.
void IndexErrorCallback(const std::string &)
{
    std::string text;
    FormatStatusMessage(&text);
    // Cuts the text to 1023 characters and always ends it with a zero.
    lstrcpynA(g_indexError, text.c_str(), sizeof g_indexError);
    SetDlgItemTextA(EngineWindow(), kEngineErrorLabel, g_indexError);
}

// Asks whether to go on, with the download paused meanwhile. Returns 1 for Yes and 0 for No.
int IndexDialogMesgFunc(const std::string &, bool cancellable)
{
    std::string text;
    FormatStatusMessage(&text);
    HWND page = EngineWindow();
    postButtons(page, PSWIZB_BACK);
    PauseDownload();
    if (MessageBoxExA(page, text.c_str(), UiString(85), MB_YESNO | MB_ICONWARNING,
                      GetSystemDefaultLangID()) == IDYES) {
        ResumeDownload();
        return 1;
    }
    // Posted, so this callback can return before OnUserBreak waits for the worker. The download
    // stays paused until that handler resumes it; a question that cannot cancel resumes it here.
    if (cancellable)
        PostMessageA(page, WM_ENGINE_USER_BREAK, 0, 0);
    else
        ResumeDownload();
    return 0;
}

// The caller owns the page, which must not outlive the sheet.
std::unique_ptr<win32::PropPage> CreatePackagesPage(WizardSheet &sheet, HINSTANCE module)
{
    return std::unique_ptr<win32::PropPage>(new PackagesPage(sheet, module));
}

} // namespace vantor
