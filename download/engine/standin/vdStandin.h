// STAND-IN until the engine's status machine and top-thread bodies exist:
// SetStatus records each event with its argument, SetStatusMessage keeps the
// class and id, and the three top-thread bodies end at once with class 6
// (the operation failed).
#pragma once

#include <utility>
#include <vector>

// The events SetStatus was given, in order, with their arguments.
std::vector<std::pair<int, unsigned long>> StandinEvents();
void ClearStandinEvents();
