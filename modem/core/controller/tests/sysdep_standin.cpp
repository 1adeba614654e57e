// STAND-IN for the core's OS services until the kernel layer's sysdep.cpp is
// merged: the memory and text functions the registry uses, over the C
// library, with a switch that makes allocations fail for tests.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "controller/sysdep.h"
#include "tests/sysdep_standin.h"

namespace {
long allocations_left = -1;
long outstanding = 0;
}

void standin_fail_allocations_after(long n) { allocations_left = n; }
long standin_allocations_outstanding() { return outstanding; }

extern "C" {

void *sysdep_malloc(unsigned long size)
{
    if (allocations_left == 0)
        return nullptr;
    if (allocations_left > 0)
        allocations_left--;
    void *p = std::malloc(size);
    if (p)
        outstanding++;
    return p;
}
void sysdep_free(void *p)
{
    if (p)
        outstanding--;
    std::free(p);
}
void *sysdep_memset(void *p, int c, unsigned long n) { return std::memset(p, c, n); }
void *sysdep_memcpy(void *d, const void *s, unsigned long n) { return std::memcpy(d, s, n); }
unsigned long sysdep_strlen(const char *s) { return std::strlen(s); }
char *sysdep_strcpy(char *d, const char *s) { return std::strcpy(d, s); }
char *sysdep_strncpy(char *d, const char *s, unsigned long n) { return std::strncpy(d, s, n); }
int sysdep_tolower(int c) { return std::tolower(c & 0xff); }
int sysdep_atoi(const char *s) { return static_cast<int>(std::strtol(s, nullptr, 0)); }

}
