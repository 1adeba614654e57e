// Command lines of outside programs built from argument lists, quoted so
// that the C run time of a Windows program gives back each argument as it
// was (blanks and tabs inside quotes, backslashes doubled before a quote).
// Plain C++.
#pragma once

#include <string>
#include <vector>

namespace wininstall
{

std::string QuoteArgument(const std::string &argument);
std::string BuildCommandLine(const std::vector<std::string> &arguments);

} // namespace wininstall
