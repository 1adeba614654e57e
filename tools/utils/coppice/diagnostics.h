// How the coppice programs speak: texts looked up in the message catalogue
// "coppice", names quoted for messages, the check of standard output at
// exit and the end on exhausted memory.  Messages themselves go through the
// C library's error routine (<error.h>).  Used by every routine of the
// package, in the program's one thread.
#pragma once

#include <string>

namespace coppice
{

// text as the catalogue "coppice" gives it for the current locale.
const char *tr(const char *text);

// name quoted for a message: in the locale's quote characters, with
// backslash escapes for the backslash, the closing quote and the usual
// control characters, octal for any other byte that does not print.  The
// text lives until the slot is used again; a message that names two files
// uses two slots.
const char *quote_n(int slot, const std::string &name);
inline const char *quote(const std::string &name)
{
    return quote_n(0, name);
}
// The quoted form itself.
std::string quoted(const std::string &name);

// Registered with atexit: output still held for standard output is written
// and the stream closed; a failure there or before prints "write error"
// and ends the process with status 1.
void close_stdout();

[[noreturn]] void memory_exhausted();

} // namespace coppice
