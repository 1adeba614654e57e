// Pages 107 and 245: the download road.  The progress page runs the engine
// in two stages on worker threads (the engine's initialisation and the
// sites, then the download), turns the engine's callbacks into private
// messages to itself (engine_link.h), answers questions, proxy logins,
// errors with their automatic retry, user breaks and Cancel, and when the
// engine has finished writes the hand-over file and, in packages mode, the
// installation tree (install_tree.h) before it moves to the results page,
// which reports the outcome and starts the setup program.
//
// Pages on the main thread; the callbacks below run on engine threads.
#pragma once

#include "prop_page.h"

#include "engine/vd_wrapper.h"

#include <memory>
#include <string>

namespace vantor
{

class WizardSheet;

std::unique_ptr<win32::PropPage> CreateProgressPage(WizardSheet &sheet, HINSTANCE module);
std::unique_ptr<win32::PropPage> CreateResultsPage(WizardSheet &sheet, HINSTANCE module);

// The detail texts of a progress record in the current language and the
// sheet's caption "(N %) title".
struct ProgressTexts {
    std::string total, downloaded, rate, timeLeft, caption;
};
ProgressTexts FormatProgress(const ProgressInfo &info, const char *title);

// The download road's engine callbacks.  Each formats the engine's current
// status (the engine's own text is not used) and posts it to the progress
// page; the error and question callbacks first pause the engine.
void GuiStatusCallback(const std::string &message);
void GuiWaiterCallback(const std::string &message);
void GuiErrorCallback(const std::string &message);
// The question in a message box over the page: 1 to go on, 0 to stop
// (a user break when the question may be cancelled).
int GuiDialogMesgFunc(const std::string &question, bool cancellable);

} // namespace vantor
