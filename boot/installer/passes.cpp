#include "passes.h"

#include "messages.h"

#include <cstdio>

void syntax_check::syntax_error()
{
    ++warnings_;
    std::fprintf(stderr, msg::syntax_error, line_number(), column());
}

void syntax_check::unexpected_command()
{
    ++warnings_;
    std::fprintf(stderr, msg::unexpected_command, line_number());
}
