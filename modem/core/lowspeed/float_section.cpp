// Float sections over the processor's CR0.TS: a section opened while TS is
// set finds the unit free, clears TS and sets it again at the end so that
// the next user float instruction traps and the kernel reloads that
// process's registers; a section opened while TS is clear saves the live
// registers of whoever was interrupted and restores them bit for bit.
#include "lowspeed/float_section.h"

#include "linux24/kernel.h"

namespace
{

const unsigned int kTokenUnitWasFree = X86_CR0_TS;

} // namespace

extern "C" unsigned int FloatPrefix(void *area)
{
    if (read_cr0() & X86_CR0_TS) {
        clts();
        __asm__ __volatile__("fninit\n\tfwait" ::: "memory");
        return kTokenUnitWasFree;
    }
    // FNSAVE leaves the unit initialised as well; FNINIT makes it explicit.
    __asm__ __volatile__("fnsave %0\n\tfninit\n\tfwait"
                         : "=m"(*static_cast<unsigned char(*)[FLOAT_SAVE_AREA_SIZE]>(area))
                         :
                         : "memory");
    return 0;
}

extern "C" void FloatSuffix(unsigned int token, void *area)
{
    if (token) {
        __asm__ __volatile__("fwait" ::: "memory");
        stts();
        return;
    }
    __asm__ __volatile__("frstor %0"
                         :
                         : "m"(*static_cast<unsigned char(*)[FLOAT_SAVE_AREA_SIZE]>(area))
                         : "memory");
}
