// What the country layer calls in the stream layer above it, for the
// country layer's tests: the controller's registers as an array, the
// hardware properties as a record of what was set, and the deferred
// events' handlers, of which the line-state one records its runs.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_STREAM_FAKES_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_STREAM_FAKES_H

#include <utility>
#include <vector>

namespace stream_fakes
{

extern int sregs[256];
extern std::vector<std::pair<int, int>> sreg_writes;
extern std::vector<std::pair<unsigned int, unsigned int>> props_set;
// The arguments of the line-state handler's runs.
extern std::vector<void *> line_state_runs;

// Clears the registers and the records.
void reset();

} // namespace stream_fakes

#endif
