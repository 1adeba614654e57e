// Every text of the download wizard: per language (English, Korean, Polish,
// Russian, Ukrainian, in code pages 1252, 949, 1250, 1251, 1251) a table of
// 141 user-interface texts and one of 54 engine status messages, generated
// from texts/*.txt at build time.  `SelectUiLanguage` chooses the pair once
// at start, from the system's default language; every thread reads them.
#pragma once

#include <cstddef>

namespace vantor
{

enum Language { kEnglish = 0, kKorean, kPolish, kRussian, kUkrainian, kLanguageCount };

constexpr int kUiTextCount = 141;
constexpr int kEngineTextCount = 54;

// The UI texts named where the code uses them.
enum UiText {
    kTextTypical = 0,
    kTextCustom = 1,
    kTextDownloadType = 2,
    kTextTypicalHelp = 3,
    kTextCustomHelp = 4,
    kTextLeaveShortcut = 60,
    kTextTypicalHelpIn = 64,
    kTextFoundEarlierDownload = 67,
    kTextBannerFailed = 71,
    kTextSureToExit = 72,
    kTextNeedCommonControls = 94,
    kTextNoNtfs = 140
};

extern const char *const kUiTexts[kLanguageCount][kUiTextCount];
extern const char *const kEngineTexts[kLanguageCount][kEngineTextCount];

// The table by the system default language identifier: 0x0412 and 0x0812
// Korean, 0x0415 Polish, 0x0419 Russian, 0x0422 Ukrainian, any other English.
Language LanguageOf(unsigned short language_id);
// "ko", "pl", "ru", "uk" or "" for English.
const char *LanguageCodeOf(Language language);

// Chooses the tables and the language code from GetSystemDefaultLangID.
void SelectUiLanguage();
const char *UiString(int index); // of the current table
// The current language's engine messages, ids 0 to 53.
extern const char *const *EngineMessageTable;
const char *EngineMessage(int id); // of the current table
const char *LanguageCode();        // of the current language
// Copies UI text `index` into the buffer of `size` bytes (cut to fit, always
// terminated): 1, or 0 and nothing copied for a null or empty buffer or an
// index outside the table.
int LoadLangString(int index, char *buffer, size_t size);

} // namespace vantor
