/*
 * Runs the settings steps of the download wizard and decides the route between them. The pages
 * share the sheet's WizardSettings: controls are filled from it on activation and stored into it
 * on Next, and the answer to Next names the page that follows. A typical download goes straight
 * from the first page to the progress page, while a custom one passes through directory, proxy and
 * content, the last of which branches to the packages or to progress. A wish to resume, settled
 * while the first page is initialised, makes that page's activation jump to progress. CreatePages
 * joins these pages with those built by other factories.
 */
#include "pages.h"

#include "dialogs.h"
#include "locations_page.h"
#include "packages_page.h"
#include "progress_page.h"
#include "resource.h"
#include "start.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor
{

// Cuts the command line at every '-' and looks for a piece that is exactly "resume" in any letter
// case. "setup.exe -Resume" gives "setup.exe " with ten characters, which is skipped, and then
// "Resume", which matches. The text before the first dash is tested as a piece too. Null gives
// false.
bool HasResumeSwitch(const char *command_line)
{
    if (!command_line)
        return false;
    const char *piece = command_line;
    for (;;) {
        const char *end = std::strchr(piece, '-');
        // The last piece has no dash after it, so it runs to the end of the string.
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        if (length == 6) {
            bool same = true;
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which a plain char can hold for non-ASCII letters.
            for (size_t i = 0; i < 6; ++i)
                same = same && std::tolower(static_cast<unsigned char>(piece[i])) == "resume"[i];
            if (same)
                return true;
        }
        if (!end)
            return false;
        piece = end + 1;
    }
}

namespace
{

// The message is posted, not sent, so the sheet handles it after the running notification has
// returned; pages call this while they are still being activated. Posted messages keep their
// order, so of several calls the last one decides the buttons.
void postButtons(HWND page, DWORD buttons)
{
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

// Reads a control's text into a buffer of `capacity` bytes, terminator included, so at most
// capacity - 1 characters come back and longer text is cut. An empty control and a failed read
// both give an empty string.
std::string itemText(HWND page, int id, size_t capacity)
{
    std::string text(capacity, '\0');
    const int length = GetDlgItemTextA(page, id, &text[0], static_cast<int>(capacity));
    // Drops the unused zero bytes, which would otherwise count as part of the string.
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

bool checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void check(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// A page answer that keeps the wizard on the page.
constexpr LRESULT kStay = -1;

// The settings pages: each answers the wizard's notifications through the
// operations below and lets Cancel go through the exit confirmation.
class SettingsPage : public win32::PropPage
{
  public:
    SettingsPage(WizardSheet &sheet, HINSTANCE module, int dialog_id)
        : PropPage(module, dialog_id, sheet.Title()), m_sheet(sheet)
    {
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        switch (header->code) {
        // The TRUE returned below only tells the sheet that the notification was handled; the real
        // answer travels through SetResult. For PSN_SETACTIVE an answer of -1 means moving to a
        // neighbouring page, so kStay has its staying effect only as an answer to Next or Back.
        case PSN_SETACTIVE:
            SetResult(OnActivate());
            return TRUE;
        case PSN_WIZNEXT:
            SetResult(OnNext());
            return TRUE;
        case PSN_WIZBACK:
            SetResult(OnBack());
            return TRUE;
        case PSN_QUERYCANCEL:
            // Non-zero refuses the cancel.
            SetResult(m_sheet.ConfirmExit(Window()) ? FALSE : TRUE);
            return TRUE;
        }
        return FALSE;
    }

  protected:
    WizardSheet &Sheet() { return m_sheet; }
    WizardSettings &Settings() { return m_sheet.Settings(); }
    // The answers: 0 for the default move, a dialog id, or kStay.
    virtual LRESULT OnActivate() = 0;
    virtual LRESULT OnNext() { return 0; }
    virtual LRESULT OnBack() { return 0; }
    // The NTFS warning of text 140: true to go on.
    bool AcceptDrive()
    {
        // MB_DEFBUTTON2 puts the focus on Cancel, so pressing Enter without reading does not
        // accept the drive.
        return MessageBoxA(Window(), UiString(kTextNoNtfs), "Warning!",
                           MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2) == IDOK;
    }

  private:
    // Held by reference: the sheet must outlive its pages, and a setting stored by one page is at
    // once visible to the others.
    WizardSheet &m_sheet;
};

// Page 227: the download type.
class DownloadTypePage : public SettingsPage
{
  public:
    DownloadTypePage(WizardSheet &sheet, HINSTANCE module)
        : SettingsPage(sheet, module, IDD_DOWNLOAD_TYPE)
    {
    }
    // WM_SETFONT does not pass ownership of the font to the control, so the page has to delete it.
    ~DownloadTypePage() override
    {
        if (m_boldFont)
            DeleteObject(m_boldFont);
    }

    // Besides filling this page, sets up the sheet around it: position, icon, header and banner.
    // The icon is set on the window class, so it applies to every window of that class in the
    // process.
    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND sheet = GetParent(Window());
        CenterWindow(sheet, nullptr);
        SetDlgItemTextA(Window(), IDC_TYPICAL, UiString(kTextTypical));
        SetDlgItemTextA(Window(), IDC_CUSTOM, UiString(kTextCustom));
        SetDlgItemTextA(Window(), IDC_TYPE_GROUP, UiString(kTextDownloadType));
        SetDlgItemTextA(Window(), IDC_TYPICAL_HELP, UiString(kTextTypicalHelp));
        SetDlgItemTextA(Window(), IDC_CUSTOM_HELP, UiString(kTextCustomHelp));
        SetClassLongPtrA(sheet, GCLP_HICON,
                         reinterpret_cast<LONG_PTR>(
                             LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_VANTOR))));
        Sheet().CreateHeader(sheet);
        Sheet().CreateBanner(sheet);
        // Must happen during initialisation, because OnActivate, which follows it, reads the
        // resumeRequested flag set here.
        CheckPreviousDownload();
        NONCLIENTMETRICSA metrics{};
        // SystemParametersInfo checks this size, so it must be filled in before the call.
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfWeight = FW_BOLD;
        m_boldFont = CreateFontIndirectA(&metrics.lfMessageFont);
        SendDlgItemMessageA(Window(), IDC_TYPICAL, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont),
                            TRUE);
        SendDlgItemMessageA(Window(), IDC_CUSTOM, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont),
                            TRUE);
        check(Window(), IDC_TYPICAL, true);
        return 0;
    }

  protected:
    // Runs on each activation, so as long as resumeRequested is set the page passes control on
    // instead of showing itself.
    LRESULT OnActivate() override
    {
        // An earlier download to resume: straight to the progress page.
        if (Sheet().resumeRequested)
            return IDD_PROGRESS;
        WizardSettings &s = Settings();
        char text[1024];
        // The interface text serves as the format string here and must take one string argument. A
        // result longer than 1023 characters is cut.
        std::snprintf(text, sizeof text, UiString(kTextTypicalHelpIn), s.downloadDir.c_str());
        SetDlgItemTextA(Window(), IDC_TYPICAL_HELP, text);
        // CheckDlgButton changes just the one button it is given, so both radio buttons are set to
        // keep exactly one of them on.
        check(Window(), IDC_TYPICAL, !s.custom);
        check(Window(), IDC_CUSTOM, s.custom);
        Sheet().RefreshBanner();
        postButtons(Window(), PSWIZB_NEXT);
        return 0;
    }

    // Custom only records the choice and leaves the other settings to the later pages. Typical
    // resets what an earlier custom pass may have left behind, such as site lists, the package
    // choice and proxy data, and skips those pages.
    LRESULT OnNext() override
    {
        Sleep(500);
        WizardSettings &s = Settings();
        if (checked(Window(), IDC_CUSTOM)) {
            s.custom = true;
            return IDD_DIRECTORY;
        }
        // Asked before anything is changed, so a refusal leaves both the settings and the state
        // files as they were.
        if (!Sheet().IsDownloadDriveAllowed(false) && !AcceptDrive())
            return kStay;
        s.allImages = false;
        s.selectPackages = false;
        s.proxyType = 1;
        s.proxyHost = s.browserProxyHost;
        s.proxyPort = s.browserProxyPort;
        s.selectedSites.clear();
        s.unselectedSites.clear();
        s.userSites.clear();
        s.custom = false;
        Sheet().DeleteStateFiles();
        Sheet().PrepareDirectory(&s.downloadDir, Window(), false);
        return IDD_PROGRESS;
    }

  private:
    // Decides between resuming and starting afresh. Without a trace of an earlier download it does
    // nothing more than clear the flag. With one, the resume switch answers for the user;
    // otherwise Yes resumes, No deletes the shortcut and the state files, and Cancel ends the
    // process.
    void CheckPreviousDownload()
    {
        WizardSheet &sheet = Sheet();
        const std::string &dir = sheet.Settings().downloadDir;
        // Any existing file or directory at the download path counts as a trace. The shortcut is
        // looked up only when the path does not exist.
        const bool earlier = GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES ||
                             sheet.ResumeShortcutExists(Window());
        sheet.resumeRequested = false;
        if (!earlier)
            return;
        if (HasResumeSwitch(GetCommandLineA())) {
            sheet.resumeRequested = true;
            return;
        }
        char text[2048];
        std::snprintf(text, sizeof text, UiString(kTextFoundEarlierDownload), dir.c_str(),
                      dir.c_str());
        int answer = MessageBoxExA(Window(), text, sheet.Title(), MB_YESNOCANCEL | MB_ICONQUESTION,
                                   GetSystemDefaultLangID());
        if (answer == IDCANCEL)
            ExitProcess(1); // nothing is saved
        if (answer == IDYES) {
            sheet.resumeRequested = true;
            return;
        }
        sheet.DeleteResumeShortcut(Window());
        sheet.DeleteStateFiles();
    }

    HFONT m_boldFont = nullptr;
};

// Page 105: the download directory.
class DirectoryPage : public SettingsPage
{
  public:
    DirectoryPage(WizardSheet &sheet, HINSTANCE module) : SettingsPage(sheet, module, IDD_DIRECTORY)
    {
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        SetDlgItemTextA(Window(), IDC_DIRECTORY_TEXT, UiString(5));
        SetDlgItemTextA(Window(), IDC_DIRECTORY_GROUP, UiString(6));
        SetDlgItemTextA(Window(), IDC_DIRECTORY_LABEL, UiString(7));
        // One less than the capacity given to itemText, which leaves room for the terminator, so
        // whatever can be typed is read back whole.
        SendDlgItemMessageA(Window(), IDC_DIRECTORY, EM_LIMITTEXT, kPathCapacity - 1, 0);
        return 0;
    }

    LRESULT OnCommand(UINT code, WPARAM wparam, LPARAM) override
    {
        if (code == BN_CLICKED && LOWORD(wparam) == IDC_BROWSE)
            Browse();
        return 0;
    }

  protected:
    LRESULT OnActivate() override
    {
        Sheet().RefreshBanner();
        postButtons(Window(), PSWIZB_BACK | PSWIZB_NEXT);
        SetDlgItemTextA(Window(), IDC_DIRECTORY, Settings().downloadDir.c_str());
        return 0;
    }
    // The typed path is stored before it is checked. If PrepareDirectory fails the page stays, and
    // the setting already holds the new text. It gets a pointer to the setting itself, not to a
    // copy.
    LRESULT OnNext() override
    {
        WizardSettings &s = Settings();
        s.downloadDir = itemText(Window(), IDC_DIRECTORY, kPathCapacity);
        return Sheet().PrepareDirectory(&s.downloadDir, Window(), true) ? IDD_PROXY : kStay;
    }
    // Keeps the typed path for the next visit but does not run PrepareDirectory, so an unfinished
    // path does not block going back.
    LRESULT OnBack() override
    {
        Settings().downloadDir = itemText(Window(), IDC_DIRECTORY, kPathCapacity);
        return IDD_DOWNLOAD_TYPE;
    }

  private:
    // Changes only the edit field; the setting follows when the user leaves with Next or Back.
    // Cancelling the folder dialog, or choosing an item without a file system path, leaves the
    // field alone.
    void Browse()
    {
        BROWSEINFOA browse{};
        // The shell writes the display name here and requires room for MAX_PATH characters; the
        // name is not used afterwards.
        char name[MAX_PATH] = {};
        browse.hwndOwner = Window();
        browse.pszDisplayName = name;
        browse.lpszTitle = UiString(49);
        browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
        LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
        if (!chosen)
            return;
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(chosen, path))
            SetDlgItemTextA(Window(), IDC_DIRECTORY, path);
        // The shell allocates the item list and the caller owns it, so it is freed whether or not
        // a path was found.
        CoTaskMemFree(chosen);
    }
};

// Page 108: the proxy server.
class ProxyPage : public SettingsPage
{
  public:
    ProxyPage(WizardSheet &sheet, HINSTANCE module) : SettingsPage(sheet, module, IDD_PROXY) {}

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND w = Window();
        SetDlgItemTextA(w, IDC_PROXY_TEXT, UiString(8));
        SetDlgItemTextA(w, IDC_PROXY_GROUP, UiString(9));
        SetDlgItemTextA(w, IDC_NO_PROXY, UiString(10));
        SetDlgItemTextA(w, IDC_USE_PROXY, UiString(12));
        SetDlgItemTextA(w, IDC_PROXY_HOST_LABEL, UiString(13));
        SetDlgItemTextA(w, IDC_PROXY_PORT_LABEL, UiString(14));
        SetDlgItemTextA(w, IDC_PROXY_LOGIN, UiString(131));
        SendDlgItemMessageA(w, IDC_PROXY_HOST, EM_LIMITTEXT, kPathCapacity - 1, 0);
        SendDlgItemMessageA(w, IDC_PROXY_PORT, EM_LIMITTEXT, 10, 0);
        enableProxyFields(false);
        return 0;
    }

    // Radio button clicks and edits of host or port reach updateButtons at the end, since they can
    // change whether Next is allowed. The login button and all other commands return before it.
    LRESULT OnCommand(UINT code, WPARAM wparam, LPARAM) override
    {
        const int id = LOWORD(wparam);
        if (code == BN_CLICKED && (id == IDC_NO_PROXY || id == IDC_USE_PROXY)) {
            enableProxyFields(id == IDC_USE_PROXY);
        } else if (code == BN_CLICKED && id == IDC_PROXY_LOGIN) {
            WizardSettings &s = Settings();
            ProxyLoginDialog login(s.proxyUser.c_str(), s.proxyPassword.c_str());
            // The dialog works with the current login, and the settings take the new values only
            // on OK, so Cancel keeps the old user and password.
            if (login.DoModal(Window()) == IDOK) {
                s.proxyUser = login.User();
                s.proxyPassword = login.Password();
            }
            return 0;
        } else if (!(code == EN_CHANGE && (id == IDC_PROXY_HOST || id == IDC_PROXY_PORT))) {
            return 0;
        }
        updateButtons();
        return 0;
    }

  protected:
    LRESULT OnActivate() override
    {
        HWND w = Window();
        WizardSettings &s = Settings();
        Sheet().RefreshBanner();
        postButtons(w, PSWIZB_BACK | PSWIZB_NEXT);
        if (s.proxyType != 0) {
            check(w, IDC_USE_PROXY, true);
            check(w, IDC_NO_PROXY, false);
            enableProxyFields(true);
        } else {
            // The fields need no disabling here: OnInitDialog has disabled them and OnCommand
            // keeps them in step with each click.
            check(w, IDC_NO_PROXY, true);
            check(w, IDC_USE_PROXY, false);
        }
        if (!s.proxyHost.empty())
            SetDlgItemTextA(w, IDC_PROXY_HOST, s.proxyHost.c_str());
        // Port 0 stands for "none", so it is not shown as a number and the field keeps its text.
        if (s.proxyPort != 0)
            SetDlgItemTextA(w, IDC_PROXY_PORT, std::to_string(s.proxyPort).c_str());
        // Comes after the fields are filled and is posted after the buttons above, so Next ends up
        // disabled if a proxy is chosen but host or port is missing.
        updateButtons();
        return 0;
    }
    LRESULT OnNext() override
    {
        store();
        return 0;
    }
    LRESULT OnBack() override
    {
        store();
        return 0;
    }

  private:
    void enableProxyFields(bool on)
    {
        for (int id : {IDC_PROXY_HOST, IDC_PROXY_PORT, IDC_PROXY_LOGIN})
            EnableWindow(GetDlgItem(Window(), id), on);
    }
    // The port typed, 0 when it is empty or no port (above 65535).
    int port()
    {
        const std::string text = itemText(Window(), IDC_PROXY_PORT, 16);
        // Five digits are enough for any port, and the limit also keeps the number well inside the
        // range of long. "8080" gives 8080, "70000" passes this test but fails the range check
        // below, and "123456" is turned down here.
        if (text.empty() || text.size() > 5)
            return 0;
        const long value = std::strtol(text.c_str(), nullptr, 10);
        return value > 0 && value <= 65535 ? static_cast<int>(value) : 0;
    }
    // Back is always offered. Next needs either no proxy, or a host that is not empty together
    // with a port from 1 to 65535.
    void updateButtons()
    {
        const bool ready =
            !checked(Window(), IDC_USE_PROXY) ||
            (GetWindowTextLengthA(GetDlgItem(Window(), IDC_PROXY_HOST)) > 0 && port() != 0);
        postButtons(Window(), ready ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    }
    // Called for Next and Back alike. Host and port are saved even when no proxy is chosen, so
    // they are still there if the user turns the proxy on later.
    void store()
    {
        WizardSettings &s = Settings();
        s.proxyType = checked(Window(), IDC_USE_PROXY) ? 1 : 0;
        s.proxyHost = itemText(Window(), IDC_PROXY_HOST, kPathCapacity);
        s.proxyPort = port();
    }
};

// Page 106: CD images or individual packages.
class ContentPage : public SettingsPage
{
  public:
    ContentPage(WizardSheet &sheet, HINSTANCE module) : SettingsPage(sheet, module, IDD_CONTENT) {}

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND w = Window();
        char text[512];
        std::snprintf(text, sizeof text, UiString(95), Settings().imagesCount);
        SetDlgItemTextA(w, IDC_CONTENT_IMAGES_COUNT, text);
        SetDlgItemTextA(w, IDC_CONTENT_TEXT1, UiString(96));
        SetDlgItemTextA(w, IDC_CONTENT_TEXT2, UiString(97));
        SetDlgItemTextA(w, IDC_PACKAGES, UiString(114));
        SetDlgItemTextA(w, IDC_IMAGES, UiString(115));
        SetDlgItemTextA(w, IDC_BOTH_IMAGES, UiString(98));
        EnableWindow(GetDlgItem(w, IDC_BOTH_IMAGES), FALSE);
        return 0;
    }

    // The check box for both image sets makes sense only with images, so it is enabled and
    // disabled together with that radio button.
    LRESULT OnCommand(UINT code, WPARAM wparam, LPARAM) override
    {
        const int id = LOWORD(wparam);
        if (code == BN_CLICKED && (id == IDC_IMAGES || id == IDC_PACKAGES))
            EnableWindow(GetDlgItem(Window(), IDC_BOTH_IMAGES), checked(Window(), IDC_IMAGES));
        return 0;
    }

  protected:
    LRESULT OnActivate() override
    {
        HWND w = Window();
        WizardSettings &s = Settings();
        Sheet().RefreshBanner();
        postButtons(w, PSWIZB_BACK | PSWIZB_NEXT);
        // The settings are loaded into the controls once. On later visits the controls keep what
        // the user last picked, which matters because OnBack does not store anything.
        if (m_firstActivation) {
            m_firstActivation = false;
            check(w, IDC_BOTH_IMAGES, s.allImages);
            check(w, IDC_PACKAGES, s.selectPackages);
            check(w, IDC_IMAGES, !s.selectPackages);
            EnableWindow(GetDlgItem(w, IDC_BOTH_IMAGES), checked(w, IDC_IMAGES));
        }
        return 0;
    }
    // State files are deleted only when the kind of download changes. Going from images to
    // packages finds selectPackages false and deletes them; pressing Next again with the same
    // choice keeps them.
    LRESULT OnNext() override
    {
        WizardSettings &s = Settings();
        s.allImages = checked(Window(), IDC_BOTH_IMAGES);
        if (checked(Window(), IDC_PACKAGES)) {
            if (!s.selectPackages)
                Sheet().DeleteStateFiles();
            s.selectPackages = true;
            return IDD_PACKAGES;
        }
        if (s.selectPackages)
            Sheet().DeleteStateFiles();
        s.selectPackages = false;
        // Only the image branch checks the drive here. The choice is already stored at this point,
        // so after a refusal a second Next with images does not delete the state files again.
        if (!Sheet().IsDownloadDriveAllowed(true) && !AcceptDrive())
            return kStay;
        return IDD_PROGRESS;
    }
    LRESULT OnBack() override { return IDD_SNAPSHOT; }

  private:
    bool m_firstActivation = true;
};

} // namespace

// Builds the pages and passes their ownership to the caller; `sheet` must outlive them. The order
// matters where a page answers 0 for the default move: ProxyPage does so in both directions, so it
// stands between the directory page and the locations page.
std::vector<std::unique_ptr<win32::PropPage>> CreatePages(WizardSheet &sheet, HINSTANCE module)
{
    std::vector<std::unique_ptr<win32::PropPage>> pages;
    pages.emplace_back(new DownloadTypePage(sheet, module));
    pages.emplace_back(new DirectoryPage(sheet, module));
    pages.emplace_back(new ProxyPage(sheet, module));
    pages.push_back(CreateLocationsPage(sheet, module));
    pages.push_back(CreateSnapshotPage(sheet, module));
    pages.emplace_back(new ContentPage(sheet, module));
    pages.push_back(CreatePackagesPage(sheet, module));
    pages.push_back(CreateProgressPage(sheet, module));
    pages.push_back(CreateResultsPage(sheet, module));
    return pages;
}

} // namespace vantor
