// VantorDownload: the download utility's program entry.  One instance at a
// time; serves the registration switches of its COM local server (the HTML
// banner control), reports its versions, checks the common controls and
// runs the wizard as one modal property sheet on the main thread.
#include "banner/html_ctrl.h"
#include "com_server.h"
#include "start.h"
#include "texts.h"
#include "wizard_sheet.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <memory>

using namespace vantor;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // 1. One instance: a second one ends silently.
    SetLastError(0);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "VD_app_mutex");
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;

    // 2, 3. COM, the server module, the main thread.
    CoInitialize(nullptr);
    const DWORD main_thread = GetCurrentThreadId();
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);

    int exit_code = 0;
    // 4. The switches.
    switch (FindSwitch(GetCommandLineA())) {
    case Switch::kUnregServer:
        exit_code = UnregisterServer();
        break;
    case Switch::kRegServer:
        exit_code = RegisterServer(path);
        break;
    case Switch::kVersion:
        MessageBoxA(nullptr, kVersionText, "VantorDownload", MB_OK);
        exit_code = 1;
        break;
    case Switch::kNone:
        // 5.
        if (!CheckCommonControls())
            break;
        {
            // 6. The monitor that ends an idle server; a running wizard is
            // never ended by it, whatever the lock count does.
            static WizardSheet *running = nullptr;
            (void)instance;
            win32::ShutdownMonitor monitor(main_thread, 5000,
                                           [] { return !running || !running->Running(); });
            // 7.
            DWORD cookie = 0;
            RegisterBannerClass(&cookie);
            // 8, 9.
            SetProgramPath(path);
            INITCOMMONCONTROLSEX controls{};
            controls.dwSize = 8;
            controls.dwICC = ICC_USEREX_CLASSES;
            InitCommonControlsEx(&controls);
            // 10.
            std::unique_ptr<WizardSheet> wizard(new WizardSheet());
            SetTheWizard(wizard.get());
            running = wizard.get();
            wizard->Run();
            // 11.
            RevokeBannerClass(cookie);
            Sleep(1000);
            running = nullptr;
            wizard.reset();
        }
        break;
    }
    // 12.
    CoUninitialize();
    return exit_code;
}
