/*
 * Runs install on the real system and reports exhausted memory through coppice::memory_exhausted.
 */
#include "diagnostics.h"
#include "install.h"

#include <new>

int main(int argc, char **argv)
{
    coppice::real_system os;
    try {
        return run_install(argc, argv, os);
    } catch (const std::bad_alloc &) {
        coppice::memory_exhausted();
    }
}
