// Every text of the CD launcher: five tables of 41 texts (English, Korean,
// Polish, Russian, Ukrainian) in their languages' code pages, generated from
// texts/*.txt at build time and chosen once at start.  Rows the launcher
// does not use are empty.
#pragma once

#include "language.h"

namespace autorun
{

enum LauncherText {
    kTextCancel = 1,
    kTextCaption = 2, // "Merovia Install"
    kTextAboutLine2 = 3,
    kTextAboutLine3 = 4,
    kTextAbout = 5,
    kTextInstallHelp = 13,
    kTextDisketteHelp = 14,
    kTextDownloadHelp = 15,
    kTextWebHelp = 16,
    kTextWelcome = 17,
    kTextNoCurrentDir = 18,
    kTextError = 19,
    kTextNoDriveInCurrentDir = 20,
    kTextNoSystemDir = 21,
    kTextBadTempPath = 22,
    kTextNoFreeSpaceInfo = 23,
    kTextFatalError = 24,
    kTextNoFreeSpace = 25,
    kTextNoTempDir = 26,
    kTextCannotCopy = 27,
    kTextNoChangeDir = 28,
    kTextCannotRunSetup = 29,
    kTextNoWindowsMe = 40,
    kTextCount = 41
};

extern const char *const kLauncherTexts[wininstall::kLanguageCount][kTextCount];

void SelectTexts(wininstall::TableLanguage language);
const char *Text(LauncherText n);

} // namespace autorun
