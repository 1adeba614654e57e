// Permission modes given as text: an octal number up to 07777, or clauses
// such as "u+s,go=rx" (who letters u, g, o, a; operations +, -, = with the
// letters r w x X s t or one copy letter u, g, o).  No umask is applied.
#pragma once

#include <sys/types.h>
#include <vector>

namespace coppice
{

struct mode_change {
    char op = '=';       // '+', '-' or '='
    mode_t affected = 0; // the bits of the classes the clause names
    mode_t bits = 0;     // within affected
    bool search = false; // X: search permission for directories and executables
    char copy_from = 0;  // 'u', 'g' or 'o': that class's current permissions
};

// False for text that is no mode.
bool compile_mode(const char *text, std::vector<mode_change> &changes);
mode_t adjust_mode(mode_t mode, bool directory, const std::vector<mode_change> &changes);

} // namespace coppice
