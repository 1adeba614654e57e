// Every text of the setup program: five tables of 65 texts (English,
// Korean, Polish, Russian, Ukrainian), each in its language's code page
// (949, 1250, 1251, 1251), generated from texts/*.txt at build time.  The
// table is chosen once at start; text 0 captions every message box.
#pragma once

#include "language.h"

namespace winsetup
{

enum SetupText {
    kTextCaption = 0, // "Setup"
    kTextReboot = 1,
    kTextCancel = 2,
    kTextExit = 3,
    kTextFailed = 4,
    kTextDone = 5,
    kTextFirstPartDone = 6,
    kTextPressReboot = 7,
    kTextSelectVideoMode = 8,
    kTextStatus = 9,
    kTextMainDialog = 10,
    kTextInstall = 11,
    kTextCdImages = 12,
    kTextDiskette = 13,
    kTextDrive = 14,
    kTextImage = 15,
    kTextCreatingDiskette = 16,
    kTextImagesFailed = 17,
    kTextReadingEnvironment = 18,
    kTextGeneratingConfig = 19,
    kTextInstallingLoader = 20,
    kTextReplaceMbr = 21,
    kTextAttention = 22,
    kTextSkipped = 23,
    kTextTextMode = 24,
    kTextInterlaced = 25,
    kTextNoAutoexec = 26,
    kTextNoStartBatch = 27,
    kTextNoRequiredList = 28,
    kTextImagesCreated = 29,
    kTextDeletePackages = 30,
    kTextCreatingImages = 31,
    kTextNoSystemDir = 32,
    kTextRebootFailed = 33,
    kTextRebootError = 34,
    kTextNoCurrentDir = 35,
    kTextNoDriveInCurrentDir = 36,
    kTextBootDisketteFailed = 37,
    kTextDriversDisketteFailed = 38,
    kTextBootDisketteDone = 39,
    kTextDriversDisketteDone = 40,
    kTextBootDiskette = 41,
    kTextDriversDiskette = 42,
    kTextBackupDiskette = 43,
    kTextWriteBackup = 44,
    kTextNoFloppy = 45,
    kTextNoLoaderConfig = 46,
    kTextCannotCopy = 47,
    kTextBackupDone = 48,
    kTextBootSectorFailed = 49,
    kTextCreatingBackup = 50,
    kTextFormatFailed = 51,
    kTextNetworkDiskette = 52,
    kTextNetworkDisketteDone = 53,
    kTextNetworkDisketteFailed = 54,
    kTextNoFreeSpace = 55,
    kTextNoWindowsMe = 56,
    kTextBootDisketteReady = 57,
    kTextFormatDrive = 58,
    kTextNoDisk = 59,
    kTextPcmciaDiskette = 60,
    kTextPcmciaDisketteDone = 61,
    kTextPcmciaDisketteFailed = 62,
    kTextRecoveryConsole = 63,
    kTextNoNtfs = 64,
    kTextCount = 65
};

extern const char *const kSetupTexts[wininstall::kLanguageCount][kTextCount];

// Chooses the table (once, at start); English until then.
void SelectTexts(wininstall::TableLanguage language);
// Text n of the table in use.
const char *Text(SetupText n);

} // namespace winsetup
