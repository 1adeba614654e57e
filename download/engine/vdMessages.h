// The engine's table of status messages, indexed by message id.  The wizard
// keeps its own translated table with the same ids.  Plain C++.
#pragma once

constexpr int kEngineMessageCount = 54;
extern const char *const kEngineMessages[kEngineMessageCount];
