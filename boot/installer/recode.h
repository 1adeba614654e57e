// Recoding of the configuration text between code pages with iconv.
#pragma once

#include <string>

// Converts text from one code page to another (an empty name means the
// locale's default).  An input byte that cannot be converted becomes one '?'.
// Returns false when anything was replaced or the converter could not be
// opened (the text is then left as it was).
bool recode(std::string &text, const std::string &from, const std::string &to);

// Code page of the boot menu for a language: RU, JP, PL, anything else.
const char *code_page_of(const std::string &language);
