// What the fax benchmarks share: the timing of a run, the USA's country
// levels and spandsp's bert pattern as a bit source.
#ifndef MEROVIA_MODEM_FAX_BENCH_FAX_BENCH_H
#define MEROVIA_MODEM_FAX_BENCH_FAX_BENCH_H

#include "fax_module.h"

#include <spandsp.h>

#include <chrono>

namespace fax_bench
{

template <typename F> double perSecond(double units, F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return units / took.count();
}

inline int32_t usa(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_CARRIER_RX_THRESHOLD           ? 43
           : query == FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD ? 53
                                                             : 10;
}

inline int pattern_bit(void *user)
{
    return bert_get_bit(static_cast<bert_state_t *>(user));
}

inline void no_bit(void *, int) {}

} // namespace fax_bench

#endif
