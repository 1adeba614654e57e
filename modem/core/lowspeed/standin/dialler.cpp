// STAND-IN for the dialler's validation: a dial string is invalid only when
// it holds a character no dial string may hold.
#include "lowspeed/dialler.h"

extern "C" {
int IsDialStringInvalid(const char *number)
{
    for (const char *p = number; *p; ++p) {
        char c = *p;
        bool digit = c >= '0' && c <= '9';
        bool letter = (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
        bool modifier = c == '*' || c == '#' || c == ',' || c == 'W' || c == 'w' || c == '@' ||
                        c == '!' || c == ';' || c == 'T' || c == 't' || c == 'P' || c == 'p' ||
                        c == ' ' || c == '-' || c == '(' || c == ')' || c == '$' || c == '^';
        if (!digit && !letter && !modifier)
            return 1;
    }
    return 0;
}
}
