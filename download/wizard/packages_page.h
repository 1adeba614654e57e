// Page 249: the packages of a packages download.  On its first activation
// the page fetches the package index of the chosen mirrors (in the user's
// language, else English) on a worker thread, loads it into the package
// manager, which the page owns for the life of the sheet, and shows the
// categories and packages as a tree with check boxes.  Next checks the
// dependencies of the selection, orders it into installation groups,
// compares its size with the free space and writes "Files.lst",
// ".unresolved" and the sheet's list of files to download.
//
// Main thread, but for the index worker and the engine's callbacks.
#pragma once

#include "prop_page.h"

#include "packages/PackageIndex.h"

#include <memory>
#include <string>

namespace vantor
{

class WizardSheet;

std::unique_ptr<win32::PropPage> CreatePackagesPage(WizardSheet &sheet, HINSTANCE module);

// The index download's engine callbacks.  The error callback writes the
// engine's status text into label 243 of the engine message window; the
// question callback asks Yes or No over it (No stops a cancellable run
// with a user break).
void IndexErrorCallback(const std::string &message);
int IndexDialogMesgFunc(const std::string &question, bool cancellable);

// Whether every package's local file name (its file name after the last
// '/') is a plain file name the wizard may write into the download
// directory: no path, no "'".
bool PackageFileNamesSafe(const PackageIndex &index);

} // namespace vantor
