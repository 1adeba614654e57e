#include "language.h"

namespace wininstall
{

TableLanguage TableFor(unsigned short language_id)
{
    switch (language_id) {
    case 0x412:
    case 0x812:
        return kKorean;
    case 0x415:
        return kPolish;
    case 0x419:
        return kRussian;
    case 0x422:
        return kUkrainian;
    default:
        return kEnglish;
    }
}

WindowsFamily FamilyOf(unsigned long platform_id, unsigned long major, unsigned long minor)
{
    // Platform ids: 1 the Windows 9x family, 2 the NT family.
    WindowsFamily family;
    family.nt = platform_id == 2;
    family.win9x = platform_id == 1;
    family.me = family.win9x && major == 4 && minor == 90;
    return family;
}

} // namespace wininstall
