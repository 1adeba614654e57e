#include "pages.h"

#include "resource.h"
#include "standin/pages.h"
#include "start.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace vantor
{

bool HasResumeSwitch(const char *command_line)
{
    if (!command_line)
        return false;
    const char *piece = command_line;
    for (;;) {
        const char *end = std::strchr(piece, '-');
        const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
        if (length == 6) {
            bool same = true;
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

// Page 227: the download type.
class DownloadTypePage : public StandinPage
{
  public:
    DownloadTypePage(WizardSheet &sheet, HINSTANCE module)
        : StandinPage(sheet, module, IDD_DOWNLOAD_TYPE, "")
    {
    }
    ~DownloadTypePage() override
    {
        if (m_boldFont)
            DeleteObject(m_boldFont);
    }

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
        CheckPreviousDownload();
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfWeight = FW_BOLD;
        m_boldFont = CreateFontIndirectA(&metrics.lfMessageFont);
        SendDlgItemMessageA(Window(), IDC_TYPICAL, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont),
                            TRUE);
        SendDlgItemMessageA(Window(), IDC_CUSTOM, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont),
                            TRUE);
        CheckDlgButton(Window(), IDC_TYPICAL, BST_CHECKED);
        return 0;
    }

  protected:
    LRESULT OnActivate() override
    {
        // An earlier download to resume: straight to the progress page.
        if (Sheet().resumeRequested)
            return IDD_PROGRESS;
        WizardSettings &s = Sheet().Settings();
        char text[1024];
        std::snprintf(text, sizeof text, UiString(kTextTypicalHelpIn), s.downloadDir.c_str());
        SetDlgItemTextA(Window(), IDC_TYPICAL_HELP, text);
        CheckDlgButton(Window(), IDC_TYPICAL, s.custom ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(Window(), IDC_CUSTOM, s.custom ? BST_CHECKED : BST_UNCHECKED);
        return StandinPage::OnActivate();
    }

  private:
    void CheckPreviousDownload()
    {
        WizardSheet &sheet = Sheet();
        const std::string &dir = sheet.Settings().downloadDir;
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
        DeleteStateFiles(sheet);
    }

    HFONT m_boldFont = nullptr;
};

} // namespace

std::vector<std::unique_ptr<win32::PropPage>> CreatePages(WizardSheet &sheet, HINSTANCE module)
{
    std::vector<std::unique_ptr<win32::PropPage>> pages;
    pages.emplace_back(new DownloadTypePage(sheet, module));
    static const struct {
        int id;
        const char *name;
    } kStandins[] = {{IDD_DIRECTORY, "download directory"},  {IDD_PROXY, "proxy server"},
                     {IDD_LOCATIONS, "download locations"},  {IDD_SNAPSHOT, "snapshot"},
                     {IDD_CONTENT, "CD images or packages"}, {IDD_PACKAGES, "packages"},
                     {IDD_PROGRESS, "download progress"},    {IDD_RESULTS, "results"}};
    for (const auto &standin : kStandins)
        pages.emplace_back(new StandinPage(sheet, module, standin.id, standin.name));
    return pages;
}

} // namespace vantor
