/*
 * Remembers one language and hands out its texts; until SelectTexts is called they are English.
 */
#include "messages.h"

namespace autorun
{

namespace
{
wininstall::TableLanguage g_language = wininstall::kEnglish;
}

void SelectTexts(wininstall::TableLanguage language)
{
    g_language = language;
}

const char *Text(LauncherText n)
{
    return kLauncherTexts[g_language][n];
}

} // namespace autorun
