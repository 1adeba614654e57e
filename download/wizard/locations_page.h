// Pages 228 (download locations) and 251 (snapshot).  Page 228 contacts
// the distribution's sites on a worker thread when it first opens (and
// again after a failed attempt), lists every location with a check box,
// filters them by country and lets the user add, edit and delete
// locations; page 251 offers the snapshots that contact found.  Main
// thread, but for page 228's worker.
#pragma once

#include "prop_page.h"

#include <memory>

namespace vantor
{

class WizardSheet;

std::unique_ptr<win32::PropPage> CreateLocationsPage(WizardSheet &sheet, HINSTANCE module);
std::unique_ptr<win32::PropPage> CreateSnapshotPage(WizardSheet &sheet, HINSTANCE module);

} // namespace vantor
