#include "standin/pages.h"

#include "resource.h"
#include "wizard_sheet.h"

namespace vantor
{

StandinPage::StandinPage(WizardSheet &sheet, HINSTANCE module, int dialog_id, const char *name)
    : PropPage(module, dialog_id, sheet.Title()), m_sheet(sheet), m_name(name)
{
}

LRESULT StandinPage::OnInitDialog(WPARAM, LPARAM)
{
    SetDlgItemTextA(Window(), IDC_STANDIN_TEXT,
                    ("Not built yet: the " + m_name + " page.").c_str());
    return 0;
}

LRESULT StandinPage::OnActivate()
{
    m_sheet.RefreshBanner();
    PostMessageA(GetParent(Window()), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_NEXT);
    return 0;
}

LRESULT StandinPage::OnNotify(WPARAM, NMHDR *header)
{
    switch (header->code) {
    case PSN_SETACTIVE:
        SetResult(OnActivate());
        return TRUE;
    case PSN_QUERYCANCEL:
        // Non-zero refuses the cancel.
        SetResult(m_sheet.ConfirmExit(Window()) ? FALSE : TRUE);
        return TRUE;
    case PSN_WIZNEXT:
    case PSN_WIZBACK:
    case PSN_WIZFINISH:
        SetResult(0);
        return TRUE;
    }
    return FALSE;
}

} // namespace vantor
