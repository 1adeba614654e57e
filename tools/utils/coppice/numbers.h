// Numbers and words from the command line: xstrtol and xstrtoul (base 0 to
// 36; 0 reads 0x as hexadecimal and a leading 0 as octal), and the matching
// of a word against a list of words with values, by the whole word or by a
// prefix that leaves no doubt.
#pragma once

#include <cstddef>

namespace coppice
{

enum class strtol_error { ok, invalid, invalid_suffix_char, overflow };

// invalid: no digits (for xstrtoul also a minus sign); invalid_suffix_char:
// text after the digits, whose value is still given.
strtol_error xstrtol(const char *text, int base, long &value);
strtol_error xstrtoul(const char *text, int base, unsigned long &value);

// The value of word in words (n of them): of the word equal to it, of the
// only word it begins, or of several it begins that share one value.  Else
// -1 (no such word) or -2 (words of different values).
int argmatch(const char *word, const char *const words[], const int values[], size_t n);
// As argmatch; when that fails, says so with context and lists the valid
// words grouped by value on standard error, then calls failure.
int xargmatch(const char *context, const char *word, const char *const words[], const int values[],
              size_t n, void (*failure)());

} // namespace coppice
