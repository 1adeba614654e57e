// Bounded text formatting for the controller.  Every text that the modem
// sends to the user is built with these, so a format or an argument never
// writes past the caller's buffer.  Formats may come from the registry's
// string table; mdm_same_conversions lets a caller refuse a stored format
// whose conversions do not match the arguments it passes.
//
// Kernel-side code: callable in any context, no allocation.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TEXTFMT_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TEXTFMT_H

#include <stdarg.h>

// Conversions: %d %i %u %x %X %c %s %%, with the flags "-" and "0", a width
// and (for %s) a precision; an "l" length is accepted and ignored.  The
// output is cut at size - 1 bytes and always terminated (size > 0).
// Answers the number of bytes stored.
int mdm_vformat(char *buf, unsigned long size, const char *fmt, va_list args);
int mdm_format(char *buf, unsigned long size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// 1 when both formats take the same sequence of argument kinds (number,
// character, text) and contain no conversion this formatter does not know.
int mdm_same_conversions(const char *a, const char *b);

// Decimal digits read greedily (AT-command numbers): no digits reads 0,
// larger numbers wrap at 32 bits.  *end (when given) is left past them.
unsigned mdm_parse_decimal(const char *text, const char **end);

#endif
