// Stand-in: the wizard's packages page is not built yet.
// A stand-in page shows its dialog, moves to its neighbours in page order
// (Back and Next, Finish on the last) and lets Cancel go through the
// sheet's exit confirmation.  It changes no setting.
#pragma once

#include "prop_page.h"

#include <string>

namespace vantor
{

class WizardSheet;

class StandinPage : public win32::PropPage
{
  public:
    StandinPage(WizardSheet &sheet, HINSTANCE module, int dialog_id, const char *name);
    LRESULT OnNotify(WPARAM wparam, NMHDR *header) override;
    LRESULT OnInitDialog(WPARAM wparam, LPARAM lparam) override;

  protected:
    WizardSheet &Sheet() { return m_sheet; }
    // PSN_SETACTIVE's answer: 0, or the dialog id of a page to go to.
    virtual LRESULT OnActivate();

  private:
    WizardSheet &m_sheet;
    std::string m_name;
};

} // namespace vantor
