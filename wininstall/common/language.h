// The language of the installation front end's message tables, chosen once
// from the system's default language identifier, and the Windows family.
// Shared by the setup program and the CD launcher; plain C++.
#pragma once

namespace wininstall
{

// Order of the tables in every message table array.
enum TableLanguage { kEnglish = 0, kKorean, kPolish, kRussian, kUkrainian, kLanguageCount };

// 1042 and 2066 Korean, 1045 Polish, 1049 Russian, 1058 Ukrainian, any
// other English.
TableLanguage TableFor(unsigned short language_id);

// The Windows family: NT (platform id NT), 9x (platform id Windows) and ME
// (9x with version 4.90).
struct WindowsFamily {
    bool nt = false, win9x = false, me = false;
};
WindowsFamily FamilyOf(unsigned long platform_id, unsigned long major, unsigned long minor);

} // namespace wininstall
