#include "title.h"

#include <cstring>

void set_process_title(int argc, char **argv, char **envp, const char *title)
{
    if (argc < 1 || !argv[0])
        return;
    size_t length = std::strlen(title);
    char *start = argv[0];
    size_t first = std::strlen(start);
    if (length <= first) {
        std::memset(start, 0, first);
        std::memcpy(start, title, length);
        return;
    }
    // The area: argument strings one after another, then the environment
    // strings that follow directly on them.
    char *end = start + first + 1;
    for (int i = 1; i < argc && argv[i] == end; ++i)
        end = argv[i] + std::strlen(argv[i]) + 1;
    for (char **e = envp; e && *e; ++e) {
        if (*e != end)
            break;
        char *next = *e + std::strlen(*e) + 1;
        *e = strdup(*e);
        end = next;
    }
    size_t area = size_t(end - start);
    std::memset(start, 0, area);
    std::memcpy(start, title, length < area ? length : area - 1);
}
