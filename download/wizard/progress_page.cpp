#include "progress_page.h"

#include "dialogs.h"
#include "engine_link.h"
#include "install_tree.h"
#include "resource.h"
#include "texts.h"
#include "wizard_sheet.h"

#include "engine/vd_wrapper.h"

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace vantor
{

namespace
{

constexpr UINT_PTR kAnimationTimer = 101;
// The one-second look at a wait that has begun.
constexpr UINT_PTR kWaiterTimer = 103;
constexpr int kFrameIcons[8] = {IDI_SPIN_0, IDI_SPIN_1, IDI_SPIN_2, IDI_SPIN_3,
                                IDI_SPIN_4, IDI_SPIN_5, IDI_SPIN_6, IDI_SPIN_7};
// The wizard's Finish button.
constexpr int kFinishButton = 0x3025;

class ProgressPage;

// Shared with the callbacks on the engine threads.
std::atomic<ProgressPage *> g_progressPage{nullptr};
std::atomic<bool> g_userBreakPending{false};
// The engine reported an error through GuiErrorCallback in this stage.
std::atomic<bool> g_errorReported{false};

void postButtons(HWND page, DWORD buttons)
{
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

void doneEngine()
{
    LockEngineLife();
    DoneVantor();
    UnlockEngineLife();
}

bool stillRunning(HANDLE thread)
{
    DWORD code = 0;
    return thread && GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

struct WaitJob {
    ProgressPage *page;
    HANDLE event; // the dialog's own handle of the page's event
    std::string text;
};

// Page 107 -----------------------------------------------------------------

class ProgressPage : public win32::PropPage
{
  public:
    ProgressPage(WizardSheet &sheet, HINSTANCE module)
        : PropPage(module, IDD_PROGRESS, sheet.Title()), m_sheet(sheet)
    {
        g_progressPage = this;
    }
    ~ProgressPage() override
    {
        if (Window())
            KillTimer(Window(), kAnimationTimer);
        if (m_worker) {
            StopEngineWorker(m_worker);
            m_worker = nullptr;
        }
        doneEngine();
        SetWaitDialog(false);
        if (m_boldFont)
            DeleteObject(m_boldFont);
        if (g_progressPage == this)
            g_progressPage = nullptr;
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        HWND w = Window();
        SetTexts();
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfWeight = FW_BOLD;
        m_boldFont = CreateFontIndirectA(&metrics.lfMessageFont);
        m_normalFont =
            reinterpret_cast<HFONT>(SendDlgItemMessageA(w, IDC_STAGE1_LABEL, WM_GETFONT, 0, 0));
        SendDlgItemMessageA(w, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 1000);
        HINSTANCE module = GetModuleHandleA(nullptr);
        m_stageNow = static_cast<HICON>(
            LoadImageA(module, MAKEINTRESOURCEA(IDI_STAGE_NOW), IMAGE_ICON, 16, 16, 0));
        m_stageDone = static_cast<HICON>(
            LoadImageA(module, MAKEINTRESOURCEA(IDI_STAGE_DONE), IMAGE_ICON, 16, 16, 0));
        for (int i = 0; i < 8; ++i)
            m_frames[i] = static_cast<HICON>(
                LoadImageA(module, MAKEINTRESOURCEA(kFrameIcons[i]), IMAGE_ICON, 32, 32, 0));
        SetTimer(w, kAnimationTimer, 400, nullptr);
        m_busy = false;
        return 0;
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        switch (header->code) {
        case PSN_SETACTIVE:
            Activate();
            SetResult(0);
            return TRUE;
        case PSN_WIZBACK:
            if (m_busy || g_userBreakPending)
                return FALSE;
            m_busy = true;
            m_accepting = false;
            SetWaitDialog(false);
            PauseEngine();
            ResumeEngine();
            StopEngine();
            doneEngine();
            SetResult(TargetPage());
            m_busy = false;
            return TRUE;
        case PSN_WIZNEXT:
            if (m_busy || g_userBreakPending)
                return FALSE;
            m_busy = true;
            ShutDown();
            m_busy = false;
            SetResult(0);
            return TRUE;
        case PSN_QUERYCANCEL:
            if (m_busy || g_userBreakPending)
                return FALSE;
            m_busy = true;
            SetResult(QueryCancel());
            m_busy = false;
            return TRUE;
        }
        return FALSE;
    }

    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        const bool gated = m_accepting && !m_busy;
        switch (message) {
        case WM_TIMER:
            if (wparam == kAnimationTimer && !m_stopped) {
                m_frame = (m_frame + 1) % 8;
                showFrame();
            } else if (wparam == kWaiterTimer) {
                KillTimer(Window(), kWaiterTimer);
                if (m_waiterCounter == m_waiterSeen && m_waiterToggle) {
                    m_waitText = m_pendingWaitText;
                    SetWaitDialog(true);
                }
            }
            return 0;
        case WM_ENGINE_STAGE_DONE:
            if (gated)
                NextStage();
            break;
        case WM_ENGINE_PERCENT:
            if (gated)
                ShowProgress(LOWORD(wparam));
            break;
        case WM_ENGINE_ERROR: {
            const std::string text = TakeEngineText(lparam);
            if (gated)
                OnEngineError(static_cast<unsigned>(wparam), text);
            break;
        }
        case WM_ENGINE_USER_BREAK:
            OnUserBreak();
            break;
        case WM_ENGINE_FAILED:
            OnFailed();
            break;
        case WM_ENGINE_STATUS: {
            const std::string text = TakeEngineText(lparam);
            if (gated)
                ShowStatusText(text);
            break;
        }
        case WM_ENGINE_WAITER:
            ShowWaiterText(TakeEngineText(lparam));
            break;
        }
        return PropPage::OnMessage(message, wparam, lparam);
    }

    // The callbacks' side (engine threads).
    void ToggleWaiter()
    {
        m_waiterToggle = !m_waiterToggle;
        ++m_waiterCounter;
    }

    // Engine control: pausing and resuming reach the engine's own threads
    // at their wait points; a stop ends the run and waits for the worker.
    void PauseEngine()
    {
        BusyCursor busy;
        PauseDownload();
        m_stopped = true;
        Sleep(500);
    }
    void ResumeEngine()
    {
        BusyCursor busy;
        ResumeDownload();
        if (stillRunning(m_worker))
            m_stopped = false;
        Sleep(500);
    }
    // Main thread.
    void StopEngine()
    {
        BusyCursor busy;
        m_stopped = true;
        if (m_worker) {
            StopEngineWorker(m_worker);
            m_worker = nullptr;
        } else {
            LockEngineLife();
            StopDownload();
            UnlockEngineLife();
        }
    }

    // Shows (after a wait) or closes the wait dialog; any thread.
    void SetWaitDialog(bool show)
    {
        if (!show) {
            if (HANDLE event = m_waitEvent.exchange(nullptr)) {
                SetEvent(event);
                CloseHandle(event);
            }
            return;
        }
        if (!m_accepting)
            return;
        HANDLE event = m_waitEvent.load();
        if (!event) {
            HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            if (!made)
                return;
            if (m_waitEvent.compare_exchange_strong(event, made))
                event = made;
            else
                CloseHandle(made);
        }
        HANDLE own = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &own, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return;
        auto *job = new WaitJob{this, own, m_waitText.empty() ? UiString(66) : m_waitText};
        if (HANDLE thread = CreateThread(nullptr, 0, waitDialogThread, job, 0, nullptr)) {
            CloseHandle(thread);
        } else {
            CloseHandle(own);
            delete job;
        }
    }

    // The packages-mode resume step: the lists of a download that the
    // packages page prepared before a restart.  First stage thread.
    bool PreparePackageList()
    {
        WizardSettings &s = m_sheet.Settings();
        if (!s.selectPackages || !s.downloadFiles.empty())
            return true;
        m_waitText = UiString(139);
        SetWaitDialog(true);
        PackageIndex &index = m_sheet.PackageManager();
        const std::string dir = s.downloadDir + "\\";
        std::vector<std::string> lines;
        if (s.selectedPackages.empty() &&
            ReadListFile(dir + "Files.lst", kFileListLineChars, &lines) &&
            index.LoadIndex(dir + "Packages", true)) {
            // A dependency the index lacks does not keep the listed
            // packages from their download.
            index.CheckVirtualPackages();
            SelectionSet *selection = index.GetSelectionSet();
            selection->SetMode(kModeAll);
            for (const std::string &line : lines)
                FindPackageFile(selection->CurrentRoot(), line);
        }
        lines.clear();
        if (s.downloadOnlyPackages.empty() &&
            ReadListFile(dir + ".unresolved", kUnresolvedLineChars, &lines)) {
            for (const std::string &line : lines)
                for (const PackageRecord *record : s.selectedPackages)
                    if (record && SameFileName(*record, line)) {
                        s.downloadOnlyPackages.push_back(record->name);
                        break;
                    }
        }
        m_sheet.BuildRequiredFilesList();
        for (const PackageRecord *record : s.selectedPackages)
            if (record && record->filename)
                s.downloadFiles.push_back(record->filename);
        SetWaitDialog(false);
        return true;
    }

    bool FindPackageFile(PackageTreeItem *item, const std::string &line)
    {
        if (line.empty())
            return false;
        for (; item; item = item->NextSibling()) {
            if (PackageTreeItem *child = item->FirstChild()) {
                if (FindPackageFile(child, line))
                    return true;
                continue;
            }
            PackageRecord *record = nullptr;
            if (m_sheet.PackageManager().FindPackage(item->Name(), record) && record &&
                SameFileName(*record, line)) {
                m_sheet.Settings().selectedPackages.push_back(record);
                return true;
            }
        }
        return false;
    }

  private:
    WizardSettings &settings() { return m_sheet.Settings(); }
    HWND sheetWindow() const { return GetParent(Window()); }

    void SetTexts()
    {
        static const struct {
            int control, text;
        } kTexts[] = {{IDC_PROGRESS_HEADING, 21}, {IDC_STAGE1_LABEL, 22},
                      {IDC_STAGE2_LABEL, 23},     {IDC_DETAILS_GROUP, 25},
                      {IDC_TOTAL_LABEL, 26},      {IDC_TOTAL, 27},
                      {IDC_RATE_LABEL, 28},       {IDC_RATE, 29},
                      {IDC_DOWNLOADED_LABEL, 30}, {IDC_DOWNLOADED, 31},
                      {IDC_TIME_LEFT_LABEL, 32},  {IDC_TIME_LEFT, 33}};
        for (const auto &entry : kTexts)
            SetDlgItemTextA(Window(), entry.control, UiString(entry.text));
    }

    void showFrame()
    {
        SendDlgItemMessageA(Window(), IDC_PROGRESS_SPINNER, STM_SETICON,
                            reinterpret_cast<WPARAM>(m_frames[m_frame]), 0);
    }
    void setStageIcon(int control, HICON icon)
    {
        SendDlgItemMessageA(Window(), control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
    void setLabelFont(int control, HFONT font)
    {
        SendDlgItemMessageA(Window(), control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    void detailLabels()
    {
        SetDlgItemTextA(Window(), IDC_TOTAL_LABEL, UiString(26));
        SetDlgItemTextA(Window(), IDC_RATE_LABEL, UiString(28));
        SetDlgItemTextA(Window(), IDC_DOWNLOADED_LABEL, UiString(30));
    }

    void Activate()
    {
        HWND w = Window();
        SetEngineWindow(w);
        m_frame = 0;
        showFrame();
        m_stopped = false;
        m_accepting = true;
        setStageIcon(IDC_STAGE1_ICON, nullptr);
        setStageIcon(IDC_STAGE2_ICON, nullptr);
        setLabelFont(IDC_STAGE1_LABEL, m_normalFont);
        setLabelFont(IDC_STAGE2_LABEL, m_normalFont);
        ShowStatusText("");
        m_stage = 0;
        m_sheet.RefreshBanner();
        postButtons(w, PSWIZB_BACK);
        m_sheet.SaveSettings();
        m_busy = false;
        settings().lastError.clear();
        // An engine left by a finished download goes: every road starts
        // with an engine of its own.
        if (m_worker) {
            StopEngineWorker(m_worker);
            m_worker = nullptr;
        }
        doneEngine();
        NextStage();
    }

    void NextStage()
    {
        switch (++m_stage) {
        case 1:
            ShowProgress(0);
            detailLabels();
            setStageIcon(IDC_STAGE1_ICON, m_stageNow);
            setLabelFont(IDC_STAGE1_LABEL, m_boldFont);
            StartStageThread(initStageThread);
            break;
        case 2:
            detailLabels();
            setStageIcon(IDC_STAGE1_ICON, m_stageDone);
            setLabelFont(IDC_STAGE1_LABEL, m_normalFont);
            setStageIcon(IDC_STAGE2_ICON, m_stageNow);
            setLabelFont(IDC_STAGE2_LABEL, m_boldFont);
            StartStageThread(downloadStageThread);
            break;
        case 3:
            setStageIcon(IDC_STAGE2_ICON, m_stageDone);
            setLabelFont(IDC_STAGE2_LABEL, m_normalFont);
            m_frame = 0;
            showFrame();
            SetWaitDialog(false);
            // The worker has posted its last message: it is only waited for.
            if (m_worker) {
                StopEngineWorker(m_worker);
                m_worker = nullptr;
            }
            if (!WriteSetupParams() || !PrepareInstallTree())
                OnEngineError(0, UiString(138));
            m_stopped = true;
            m_accepting = false;
            SendMessageA(sheetWindow(), PSM_SETCURSELID, 0, IDD_RESULTS);
            break;
        default:
            break;
        }
    }

    void StartStageThread(LPTHREAD_START_ROUTINE procedure)
    {
        if (m_worker) // a finished stage's handle
            StopEngineWorker(m_worker);
        g_errorReported = false;
        m_worker = CreateThread(nullptr, 0, procedure, this, CREATE_SUSPENDED, nullptr);
        if (m_worker) {
            SetThreadPriority(m_worker, THREAD_PRIORITY_BELOW_NORMAL);
            ResumeThread(m_worker);
        }
    }

    // A stage whose engine call failed: when the engine told no reason
    // through the error callback, its status (or the wizard's own words)
    // still reaches the page.
    static DWORD stageFailed()
    {
        if (g_errorReported || g_userBreakPending)
            return 0;
        unsigned id = 0;
        std::vector<std::string> strings, numbers;
        std::string text;
        if (GetVantorStatus(&id, &strings, &numbers))
            id = FormatStatusMessage(&text);
        if (text.empty())
            text = UiString(69);
        PostEngineText(WM_ENGINE_ERROR, id, text);
        return 0;
    }

    static DWORD WINAPI initStageThread(void *parameter)
    {
        auto *page = static_cast<ProgressPage *>(parameter);
        WizardSettings &s = page->settings();
        page->PreparePackageList();
        InitVantorLog(s.downloadDir.c_str());
        LockEngineLife();
        InitVantor();
        UnlockEngineLife();
        SetPercentCallback(GuiPercentCallback);
        SetErrorCallback(GuiErrorCallback, 1);
        SetStatusCallback(GuiStatusCallback);
        SetWaiterCallback(GuiWaiterCallback);
        SetDialogMesgFuncCallback(GuiDialogMesgFunc);
        SetProxyAuthCallback(GuiProxyAuthCallback);
        const bool proxy = s.proxyType == 1;
        if (!ApplyVantorSettings(s.downloadDir.c_str(), proxy ? s.proxyHost.c_str() : "",
                                 proxy ? static_cast<uint16_t>(s.proxyPort) : 0,
                                 proxy ? s.proxyUser.c_str() : nullptr,
                                 proxy ? s.proxyPassword.c_str() : nullptr))
            return stageFailed();
        if (s.selectedSites.empty()) {
            std::vector<std::string> urls, descriptions;
            if (!GetVantorSourcesList(&urls, &descriptions))
                return stageFailed();
            for (const std::string &site : s.userSites)
                urls.push_back(site);
            for (const std::string &site : s.unselectedSites)
                for (auto at = urls.begin(); at != urls.end();)
                    at = *at == site ? urls.erase(at) : at + 1;
            if (!SetVantorSourcesList(&urls))
                return stageFailed();
        } else if (!SetVantorSourcesList(&s.selectedSites)) {
            return stageFailed();
        }
        PostMessageA(EngineWindow(), WM_ENGINE_STAGE_DONE, 0, 0);
        return 0;
    }

    static DWORD WINAPI downloadStageThread(void *parameter)
    {
        auto *page = static_cast<ProgressPage *>(parameter);
        WizardSettings &s = page->settings();
        if (s.custom && !s.snapshot.empty() && !SetVantorSnapshotPath(s.snapshot.c_str()))
            return stageFailed();
        s.imagesCount = GetVantorImagesCount(&s.imageNames);
        if (s.allImages)
            SetVantorAllImagesFlag(true);
        const bool done = s.selectPackages ? DownloadPackages(s.downloadDir, s.downloadFiles, true)
                                           : DownloadImages("");
        if (!done)
            return stageFailed();
        PostMessageA(EngineWindow(), WM_ENGINE_STAGE_DONE, 0, 0);
        return 0;
    }

    static DWORD WINAPI waitDialogThread(void *parameter)
    {
        std::unique_ptr<WaitJob> job(static_cast<WaitJob *>(parameter));
        WaitDialog dialog(job->event, job->text.c_str());
        if (dialog.DoModal(job->page->Window()) == IDCANCEL) {
            // The dialog leaves its handle to us when the user ends it.
            CloseHandle(job->event);
            SendMessageA(GetParent(job->page->Window()), WM_CLOSE, 0, 0);
        }
        return 0;
    }

  public:
    void ShowProgress(int position)
    {
        HWND w = Window();
        if (position == 0) {
            SendDlgItemMessageA(w, IDC_PROGRESS_BAR, PBM_SETPOS, 0, 0);
            SetDlgItemTextA(w, IDC_TOTAL, UiString(27));
            SetDlgItemTextA(w, IDC_RATE, UiString(29));
            SetDlgItemTextA(w, IDC_DOWNLOADED, UiString(31));
            SetDlgItemTextA(w, IDC_TIME_LEFT, UiString(33));
        }
        ProgressInfo info;
        if (!GetVantorProgress(&info))
            return;
        const ProgressTexts texts = FormatProgress(info, m_sheet.Title());
        SetDlgItemTextA(w, IDC_TOTAL, texts.total.c_str());
        SetDlgItemTextA(w, IDC_DOWNLOADED, texts.downloaded.c_str());
        SetDlgItemTextA(w, IDC_RATE, texts.rate.c_str());
        SetDlgItemTextA(w, IDC_TIME_LEFT, texts.timeLeft.c_str());
        SetWindowTextA(sheetWindow(), texts.caption.c_str());
        SendDlgItemMessageA(w, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(position * 10), 0);
    }

  private:
    void ShowStatusText(const std::string &text)
    {
        SetDlgItemTextA(Window(), IDC_PROGRESS_STATUS, text.c_str());
        settings().lastStatus = text;
    }

    void ShowWaiterText(const std::string &text)
    {
        if (m_waiterToggle) {
            // A wait has begun: shown only if it still lasts in a second.
            m_waiterSeen = m_waiterCounter;
            m_pendingWaitText = text;
            SetTimer(Window(), kWaiterTimer, 1000, nullptr);
        } else {
            KillTimer(Window(), kWaiterTimer);
            SetWaitDialog(false);
        }
    }

    void ShutDown()
    {
        m_accepting = false;
        SetWaitDialog(false);
        ResumeEngine();
        StopEngine();
        doneEngine();
    }

    // Where a break or Back leads.
    int TargetPage()
    {
        if (!settings().custom || m_sheet.resumeRequested) {
            m_sheet.resumeRequested = false;
            return IDD_DOWNLOAD_TYPE;
        }
        return settings().selectPackages ? IDD_PACKAGES : IDD_CONTENT;
    }

    void OnEngineError(unsigned id, const std::string &text)
    {
        if (m_inError) // an error met while the last one shuts the engine down
            return;
        m_inError = true;
        ResumeEngine();
        StopEngine();
        doneEngine();
        settings().lastError = text;
        m_inError = false;
        if (id == 2 || id == 3 || id == 49) {
            RetryDialog retry(text.c_str());
            if (retry.DoModal(Window()) != IDCANCEL) {
                SendMessageA(sheetWindow(), PSM_SETCURSELID, 0, IDD_PROGRESS);
                return;
            }
        }
        PostMessageA(Window(), WM_ENGINE_FAILED, 0, 0);
    }

    void OnUserBreak()
    {
        ShutDown();
        const int target = TargetPage();
        SendMessageA(sheetWindow(), PSM_SETCURSELID, 0, target);
        m_sheet.resumeRequested = false;
        g_userBreakPending = false;
    }

    void OnFailed()
    {
        ShutDown();
        SendMessageA(sheetWindow(), PSM_SETCURSELID, 0, IDD_RESULTS);
    }

    LRESULT QueryCancel()
    {
        constexpr LRESULT kGoAhead = FALSE, kRefuse = IDD_PROGRESS;
        HWND w = Window();
        if (m_sheet.ResumeShortcutExists(w)) {
            if (m_stopped)
                return m_sheet.ShowMessage(w, 62, MB_YESNO | MB_ICONQUESTION) == IDYES ? kGoAhead
                                                                                       : kRefuse;
            PauseEngine();
            if (m_sheet.ShowMessage(w, 61, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                ShutDown();
                return kGoAhead;
            }
        } else {
            PauseEngine();
            const int answer =
                m_sheet.ShowMessage(w, kTextLeaveShortcut, MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer != IDCANCEL) {
                m_accepting = false;
                SetWaitDialog(false);
                m_sheet.SetResumeShortcut(w, answer == IDYES);
                ResumeEngine();
                StopEngine();
                doneEngine();
                return kGoAhead;
            }
        }
        ResumeEngine();
        if (m_waitEvent.load())
            SetWaitDialog(true);
        return kRefuse;
    }

    bool WriteSetupParams()
    {
        const WizardSettings &s = settings();
        std::string line;
        if (!SetupParamsLine(s.downloadDir, s.imageNames, &line))
            return false;
        WriteSetupParamsFile(s.downloadDir, line);
        return true;
    }

    bool PrepareInstallTree()
    {
        WizardSettings &s = settings();
        if (!s.selectPackages)
            return true;
        BusyCursor busy;
        // The engine's last status stays the download's outcome.
        SetDlgItemTextA(Window(), IDC_PROGRESS_STATUS, UiString(137));
        InstallTreeJob job;
        job.dir = s.downloadDir;
        job.distribution = m_sheet.DistributionName();
        job.selected = s.selectedPackages;
        job.downloadOnly = s.downloadOnlyPackages;
        job.requiredFiles = s.requiredFiles;
        job.fallbackArchitecture = DetectCpu().architecture;
        PackageIndex &index = m_sheet.PackageManager();
        job.findPackage = [&index](const std::string &name) -> const PackageRecord * {
            PackageRecord *record = nullptr;
            return index.FindPackage(name, record) ? record : nullptr;
        };
        job.makeDirectory = [this](const std::string &path) {
            std::string made = path;
            return m_sheet.PrepareDirectory(&made, Window(), false);
        };
        return BuildInstallTree(job);
    }

    WizardSheet &m_sheet;
    int m_stage = 0;
    HANDLE m_worker = nullptr;
    std::atomic<HANDLE> m_waitEvent{nullptr};
    std::string m_waitText, m_pendingWaitText;
    std::atomic<bool> m_waiterToggle{false};
    std::atomic<unsigned> m_waiterCounter{0};
    unsigned m_waiterSeen = 0;
    HICON m_stageNow = nullptr, m_stageDone = nullptr, m_frames[8] = {};
    int m_frame = 0;
    std::atomic<bool> m_stopped{false};
    bool m_busy = false, m_inError = false;
    std::atomic<bool> m_accepting{false};
    HFONT m_boldFont = nullptr, m_normalFont = nullptr;
};

// Page 245 -----------------------------------------------------------------

class ResultsPage : public win32::PropPage
{
  public:
    ResultsPage(WizardSheet &sheet, HINSTANCE module)
        : PropPage(module, IDD_RESULTS, sheet.Title()), m_sheet(sheet)
    {
    }

    LRESULT OnInitDialog(WPARAM, LPARAM) override
    {
        SetDlgItemTextA(Window(), IDC_OUTCOME, UiString(34));
        SetDlgItemTextA(Window(), IDC_RESULTS_LABEL, UiString(35));
        SendDlgItemMessageA(Window(), IDC_OUTCOME, WM_SETFONT,
                            reinterpret_cast<WPARAM>(m_sheet.GetTitleFont()), TRUE);
        return 0;
    }

    LRESULT OnNotify(WPARAM, NMHDR *header) override
    {
        WizardSettings &s = m_sheet.Settings();
        switch (header->code) {
        case PSN_SETACTIVE: {
            m_sheet.RefreshBanner();
            if (HWND sheet = GetParent(Window()))
                SetDlgItemTextA(sheet, kFinishButton, UiString(63));
            const bool failed = !s.lastError.empty();
            SetDlgItemTextA(Window(), IDC_OUTCOME, UiString(failed ? 69 : 68));
            SetDlgItemTextA(Window(), IDC_RESULTS_TEXT,
                            (failed ? s.lastError : s.lastStatus).c_str());
            postButtons(Window(), failed ? PSWIZB_BACK | PSWIZB_DISABLEDFINISH : PSWIZB_FINISH);
            SetResult(0);
            return TRUE;
        }
        case PSN_WIZFINISH:
            OnFinish();
            return FALSE;
        case PSN_WIZBACK:
            if (!s.custom || m_sheet.resumeRequested) {
                m_sheet.resumeRequested = false;
                SetResult(IDD_DOWNLOAD_TYPE);
            } else {
                SetResult(IDD_LOCATIONS);
            }
            return TRUE;
        case PSN_QUERYCANCEL:
            SetResult(m_sheet.ConfirmExit(Window()) ? FALSE : IDD_RESULTS);
            return TRUE;
        }
        return FALSE;
    }

  private:
    void OnFinish()
    {
        // The setup program came with the download: it runs only after a
        // download that ended well.
        if (!m_sheet.Settings().lastError.empty())
            return;
        if (StartSetup())
            m_sheet.CreateInstallShortcut(Window());
    }

    bool StartSetup()
    {
        const WizardSettings &s = m_sheet.Settings();
        const std::string program = s.downloadDir + "\\winsetup.exe";
        const char *option = s.selectPackages ? "-images" : "-install";
        const HINSTANCE result = ShellExecuteA(Window(), nullptr, program.c_str(), option,
                                               s.downloadDir.c_str(), SW_SHOW);
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    WizardSheet &m_sheet;
};

} // namespace

ProgressTexts FormatProgress(const ProgressInfo &info, const char *title)
{
    ProgressTexts texts;
    char text[256];
    if (info.totalKBytes != 0) {
        std::snprintf(text, sizeof text, UiString(50), info.totalKBytes);
        texts.total = text;
    } else {
        texts.total = UiString(87);
    }
    if (info.loadedKBytes != 0) {
        std::snprintf(text, sizeof text, UiString(51), info.loadedKBytes,
                      static_cast<int>(info.position));
        texts.downloaded = text;
    } else {
        texts.downloaded = UiString(88);
    }
    if (info.rateKBps != 0) {
        std::snprintf(text, sizeof text, UiString(52), info.rateKBps);
        texts.rate = text;
    } else {
        texts.rate = UiString(89);
    }
    if (info.hoursLeft != 0 || info.minutesLeft != 0 || info.secondsLeft != 0) {
        std::snprintf(text, sizeof text, UiString(53), static_cast<int>(info.hoursLeft),
                      static_cast<int>(info.minutesLeft), static_cast<int>(info.secondsLeft));
        texts.timeLeft = text;
    } else {
        texts.timeLeft = UiString(87);
    }
    std::snprintf(text, sizeof text, "(%d %%) %s", static_cast<int>(info.position), title);
    texts.caption = text;
    return texts;
}

void GuiStatusCallback(const std::string &)
{
    std::string text;
    FormatStatusMessage(&text);
    PostEngineText(WM_ENGINE_STATUS, 0, text);
}

void GuiWaiterCallback(const std::string &)
{
    std::string text;
    FormatStatusMessage(&text);
    if (ProgressPage *page = g_progressPage)
        page->ToggleWaiter();
    PostEngineText(WM_ENGINE_WAITER, 0, text);
}

void GuiErrorCallback(const std::string &)
{
    std::string text;
    const unsigned id = FormatStatusMessage(&text);
    g_errorReported = true;
    if (ProgressPage *page = g_progressPage) {
        page->SetWaitDialog(false);
        postButtons(page->Window(), PSWIZB_BACK);
        page->PauseEngine();
    }
    PostEngineText(WM_ENGINE_ERROR, id, text);
}

int GuiDialogMesgFunc(const std::string &, bool cancellable)
{
    std::string text;
    FormatStatusMessage(&text);
    ProgressPage *page = g_progressPage;
    if (!page)
        return 1;
    page->SetWaitDialog(false);
    postButtons(page->Window(), PSWIZB_BACK);
    page->PauseEngine();
    const int answer = MessageBoxExA(page->Window(), text.c_str(), UiString(85),
                                     MB_YESNO | MB_ICONWARNING, GetSystemDefaultLangID());
    if (answer == IDYES) {
        page->ResumeEngine();
        return 1;
    }
    if (cancellable) {
        g_userBreakPending = true;
        PostMessageA(page->Window(), WM_ENGINE_USER_BREAK, 0, 0);
        return 0;
    }
    page->ResumeEngine();
    return 0;
}

std::unique_ptr<win32::PropPage> CreateProgressPage(WizardSheet &sheet, HINSTANCE module)
{
    return std::unique_ptr<win32::PropPage>(new ProgressPage(sheet, module));
}

std::unique_ptr<win32::PropPage> CreateResultsPage(WizardSheet &sheet, HINSTANCE module)
{
    return std::unique_ptr<win32::PropPage>(new ResultsPage(sheet, module));
}

} // namespace vantor
