// The nine pages of the wizard, in page order.  Page 227 (download type)
// opens the sheet: it centres it, draws the header and the banner and
// looks for an earlier download.  Main thread.
#pragma once

#include "prop_page.h"

#include <memory>
#include <vector>

namespace vantor
{

class WizardSheet;

std::vector<std::unique_ptr<win32::PropPage>> CreatePages(WizardSheet &sheet, HINSTANCE module);

// Splits the command line at every '-': true when a piece is "resume"
// (any case) and nothing else.
bool HasResumeSwitch(const char *command_line);

} // namespace vantor
