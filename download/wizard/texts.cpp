#include "texts.h"

#include <windows.h>

#include <cstring>

namespace vantor
{

namespace
{
Language g_language = kEnglish;
char g_code[3] = "";
} // namespace

Language LanguageOf(unsigned short language_id)
{
    switch (language_id) {
    case 0x0412:
    case 0x0812:
        return kKorean;
    case 0x0415:
        return kPolish;
    case 0x0419:
        return kRussian;
    case 0x0422:
        return kUkrainian;
    default:
        return kEnglish;
    }
}

const char *LanguageCodeOf(Language language)
{
    static const char *const kCodes[kLanguageCount] = {"", "ko", "pl", "ru", "uk"};
    return kCodes[language];
}

const char *const *EngineMessageTable = kEngineTexts[kEnglish];

void SelectUiLanguage()
{
    g_code[0] = '\0';
    g_language = LanguageOf(GetSystemDefaultLangID());
    EngineMessageTable = kEngineTexts[g_language];
    std::strncpy(g_code, LanguageCodeOf(g_language), sizeof g_code - 1);
    g_code[sizeof g_code - 1] = '\0';
}

const char *UiString(int index)
{
    return kUiTexts[g_language][index];
}

const char *EngineMessage(int id)
{
    return EngineMessageTable[id];
}

const char *LanguageCode()
{
    return g_code;
}

int LoadLangString(int index, char *buffer, size_t size)
{
    if (!buffer || size == 0 || index < 0 || index >= kUiTextCount)
        return 0;
    std::strncpy(buffer, UiString(index), size - 1);
    buffer[size - 1] = '\0';
    return 1;
}

} // namespace vantor
