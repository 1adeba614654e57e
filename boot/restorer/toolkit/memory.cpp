// Every record of the toolkit comes from here, so a test can fail any one.
#include "screen.h"

#include <cstdlib>

namespace tk
{

namespace
{
AllocationHook hook = nullptr;
}

void *Allocate(size_t bytes)
{
    if (hook && !hook(bytes))
        return nullptr;
    return std::malloc(bytes ? bytes : 1);
}

void Free(void *p)
{
    std::free(p);
}
void SetAllocationHook(AllocationHook h)
{
    hook = h;
}

} // namespace tk
