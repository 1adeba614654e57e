// The main dialog: the choice of the job, the diskette image and drive.
#include "resource.h"
#include "setup.h"

#include <cstring>

namespace winsetup
{

namespace
{

const char kPackageList[] = "CD_ROM1\\Merovia\\RPMS\\Files.lst";
const char kBackupImage[] = "mbrback.dat";

struct DisketteImage {
    const char *name;
    SetupText shown_as;
};
const DisketteImage kDisketteImages[] = {{"boot.img", kTextBootDiskette},
                                         {"bootnet.img", kTextNetworkDiskette},
                                         {"drivers.img", kTextDriversDiskette},
                                         {"pcmciadd.img", kTextPcmciaDiskette}};

bool checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void enable(HWND dialog, int id, bool on)
{
    EnableWindow(GetDlgItem(dialog, id), on);
}

std::string selectedImage(HWND dialog)
{
    LRESULT at = SendDlgItemMessageA(dialog, IDC_IMAGE, CB_GETCURSEL, 0, 0);
    const std::vector<std::string> &images = Setup().diskette_images;
    if (at < 0 || static_cast<size_t>(at) >= images.size())
        return "";
    return images[static_cast<size_t>(at)];
}

// "Format drive" is offered only for the backup MBR diskette.
void onImageChange(HWND dialog)
{
    enable(dialog, IDC_FORMAT, selectedImage(dialog) == kBackupImage);
}

void enableDisketteChoice(HWND dialog, bool on)
{
    enable(dialog, IDC_DRIVE, on);
    enable(dialog, IDC_IMAGE, on);
}

void fallBackToDiskette(HWND dialog)
{
    enableDisketteChoice(dialog, true);
    CheckDlgButton(dialog, IDC_DISKETTE, BST_CHECKED);
    Setup().job = kDisketteJob;
}

void fillDrives(HWND dialog)
{
    char drives[512] = {};
    DWORD length = GetLogicalDriveStringsA(sizeof drives - 1, drives);
    if (length == 0 || length >= sizeof drives) {
        enable(dialog, IDOK, false);
        return;
    }
    for (const char *drive = drives; *drive; drive += std::strlen(drive) + 1) {
        if (GetDriveTypeA(drive) == DRIVE_REMOVABLE)
            SendDlgItemMessageA(dialog, IDC_DRIVE, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(drive));
    }
    SendDlgItemMessageA(dialog, IDC_DRIVE, CB_SETCURSEL, 0, 0);
}

void fillImages(HWND dialog)
{
    SetupState &state = Setup();
    char cwd[MAX_PATH] = {};
    if (!GetCurrentDirectoryA(MAX_PATH, cwd)) {
        ShowText(kTextNoCurrentDir, MB_OK | MB_ICONERROR);
        return;
    }
    if (cwd[1] != ':') {
        ShowText(kTextNoDriveInCurrentDir, MB_OK | MB_ICONERROR);
        return;
    }
    const std::string drive(cwd, 2);
    state.diskette_images.clear();
    for (const DisketteImage &image : kDisketteImages) {
        std::string path;
        if (FindDisketteImage(drive, image.name, &path)) {
            state.diskette_images.push_back(image.name);
            SendDlgItemMessageA(dialog, IDC_IMAGE, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(Text(image.shown_as)));
        }
    }
    if (FileExists(kBackupImage, false)) {
        state.diskette_images.push_back(kBackupImage);
        SendDlgItemMessageA(dialog, IDC_IMAGE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Text(kTextBackupDiskette)));
    }
}

void onInit(HWND dialog)
{
    SetupState &state = Setup();
    state.owner = dialog;
    // 1. Place, icon, texts.
    CenterWindow(dialog);
    SetClassLongPtrA(dialog, GCLP_HICON,
                     reinterpret_cast<LONG_PTR>(
                         LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_SETUP))));
    SetWindowTextA(dialog, Text(kTextCaption));
    SetDlgItemTextA(dialog, IDC_MAIN_TEXT, Text(kTextMainDialog));
    SetDlgItemTextA(dialog, IDC_INSTALL, Text(kTextInstall));
    SetDlgItemTextA(dialog, IDC_CDIMAGES, Text(kTextCdImages));
    SetDlgItemTextA(dialog, IDC_DISKETTE, Text(kTextDiskette));
    SetDlgItemTextA(dialog, IDC_IMAGE_LABEL, Text(kTextImage));
    SetDlgItemTextA(dialog, IDC_DRIVE_LABEL, Text(kTextDrive));
    SetDlgItemTextA(dialog, IDC_FORMAT, Text(kTextFormatDrive));
    SetDlgItemTextA(dialog, IDCANCEL, Text(kTextCancel));
    CheckDlgButton(dialog, IDC_FORMAT, BST_UNCHECKED);

    // 2. The jobs that can be done from here.
    const bool images_possible = FileExists(kPackageList, false);
    const bool install_possible = FileExists(state.images[0], false);
    enable(dialog, IDC_CDIMAGES, images_possible);
    enable(dialog, IDC_INSTALL, install_possible);

    // 3. The job chosen.
    enableDisketteChoice(dialog, false);
    if (state.job == kDisketteJob) {
        enable(dialog, IDC_INSTALL, false);
        enableDisketteChoice(dialog, true);
        CheckDlgButton(dialog, IDC_DISKETTE, BST_CHECKED);
    } else if (state.job == kCdImagesJob) {
        if (images_possible)
            CheckDlgButton(dialog, IDC_CDIMAGES, BST_CHECKED);
        else
            fallBackToDiskette(dialog);
    } else if (install_possible) {
        CheckDlgButton(dialog, IDC_INSTALL, BST_CHECKED);
        state.job = kInstallJob;
    } else {
        fallBackToDiskette(dialog);
    }

    // 4 to 6. Drives and diskette images.
    fillDrives(dialog);
    fillImages(dialog);

    // 7. Without a diskette image the diskette job cannot be chosen.
    if (!state.diskette_images.empty()) {
        SendDlgItemMessageA(dialog, IDC_IMAGE, CB_SETCURSEL, 0, 0);
    } else {
        if (state.job == kDisketteJob) {
            if (IsWindowEnabled(GetDlgItem(dialog, IDC_INSTALL)))
                state.job = kInstallJob;
            else if (images_possible)
                state.job = kCdImagesJob;
            else
                state.job = kNoJob;
        }
        // The button checked is the job that OK runs.
        CheckDlgButton(dialog, IDC_DISKETTE, BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_INSTALL, state.job == kInstallJob ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_CDIMAGES,
                       state.job == kCdImagesJob ? BST_CHECKED : BST_UNCHECKED);
        enableDisketteChoice(dialog, false);
        enable(dialog, IDC_DISKETTE, false);
    }

    // 8.
    if (checked(dialog, IDC_DISKETTE))
        onImageChange(dialog);
    else
        enable(dialog, IDC_FORMAT, false);
}

void onJobClick(HWND dialog)
{
    SetupState &state = Setup();
    if (checked(dialog, IDC_INSTALL))
        state.job = kInstallJob;
    else if (checked(dialog, IDC_CDIMAGES))
        state.job = kCdImagesJob;
    else
        state.job = kDisketteJob;
    enableDisketteChoice(dialog, state.job == kDisketteJob);
    if (state.job == kDisketteJob)
        onImageChange(dialog);
    else
        enable(dialog, IDC_FORMAT, false);
}

void startDisketteJob(HWND dialog)
{
    SetupState &state = Setup();
    state.progress_text.clear();
    char drive[64] = {};
    GetDlgItemTextA(dialog, IDC_DRIVE, drive, sizeof drive);
    state.drive_text = drive;
    const std::string image = selectedImage(dialog);
    LPTHREAD_START_ROUTINE job = BackupDisketteThread;
    if (image != kBackupImage) {
        state.drive_text = state.drive_text.substr(0, 1);
        state.image_name = image;
        job = DisketteWriterThread;
    }
    HANDLE thread = CreateThread(nullptr, 0, job, nullptr, 0, nullptr);
    if (!thread)
        ShowLastError("");
    else
        CloseHandle(thread);
}

void onOk(HWND dialog)
{
    SetupState &state = Setup();
    state.format_drive = checked(dialog, IDC_FORMAT);
    if (state.job == kDisketteJob) {
        startDisketteJob(dialog);
    } else if (state.job == kCdImagesJob) {
        const int result = MakeCdImages();
        if (result == 1)
            ShowText(kTextImagesFailed, MB_OK | MB_ICONERROR);
        else if (result == 0)
            enable(dialog, IDC_INSTALL, true);
    } else {
        EndDialog(dialog, IDOK);
    }
}

INT_PTR CALLBACK mainProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        onInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDC_INSTALL:
        case IDC_CDIMAGES:
        case IDC_DISKETTE:
            if (HIWORD(wparam) == BN_CLICKED)
                onJobClick(dialog);
            return TRUE;
        case IDC_IMAGE:
            if (HIWORD(wparam) == CBN_SELCHANGE)
                onImageChange(dialog);
            return TRUE;
        case IDOK:
            onOk(dialog);
            return TRUE;
        case IDCANCEL:
            Setup().job = kNoJob;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

INT_PTR RunMainDialog()
{
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, mainProc,
                           0);
}

} // namespace winsetup
