#include "messages.h"

namespace winsetup
{

namespace
{
wininstall::TableLanguage g_language = wininstall::kEnglish;
}

void SelectTexts(wininstall::TableLanguage language)
{
    g_language = language;
}

const char *Text(SetupText n)
{
    return kSetupTexts[g_language][n];
}

} // namespace winsetup
