// Memory of the fax blocks' records and arrays: every piece comes from the
// core's sysdep_malloc and goes back through sysdep_free.
#ifndef MEROVIA_MODEM_FAX_BLOCKS_BLOCK_MEMORY_H
#define MEROVIA_MODEM_FAX_BLOCKS_BLOCK_MEMORY_H

#include "controller/os/sysdep.h"

namespace faxdsp
{

// n zeroed entries (at least one), or null.
template <typename T> T *take_zeroed(int n)
{
    if (n < 1)
        n = 1;
    T *p = static_cast<T *>(sysdep_malloc(static_cast<unsigned long>(n) * sizeof(T)));
    if (p)
        for (int i = 0; i < n; ++i)
            p[i] = T();
    return p;
}

template <typename T> void release(T *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

// A record for a create call: the caller's, or a zeroed new one marked as
// owned (null when memory runs out).
template <typename R> R *record_for(R *given)
{
    if (given)
        return given;
    R *r = take_zeroed<R>(1);
    if (r)
        r->owned = 1;
    return r;
}

// Frees the record when its create allocated it.
template <typename R> void release_record(R *r)
{
    if (r && r->owned)
        sysdep_free(r);
}

// A failed create: frees the record only when this very call made it; a
// record the caller handed in stays as it was.
template <typename R> R *create_failed(R *r, const R *given)
{
    if (!given)
        sysdep_free(r);
    return nullptr;
}

} // namespace faxdsp

#endif
