// The kernel layer and the country loader as the country fuzz targets use
// them: one boot for the run, a scratch file for the country file, and the
// checks every input ends with (no kernel memory left, no misuse caught).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_FUZZ_COUNTRY_KERNEL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_TESTS_FUZZ_COUNTRY_KERNEL_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "controller/country/country.h"
#include "linux24/host.h"
#include "linux24/testing.h"

namespace country_fuzz
{

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "country fuzzer: %s\n", what);
    std::abort();
}

inline void boot_once()
{
    static bool booted = false;
    if (booted)
        return;
    linux24::boot();
    booted = true;
    // libFuzzer ends the run with exit(): the kernel is shut down then, from
    // a thread of its own.
    std::atexit([] { std::thread([] { linux24::shutdown(); }).join(); });
}

// The scratch file of this process (removed after each input: libFuzzer may
// end the process without running exit handlers).
inline const std::string &scratch_file()
{
    static const std::string path =
        linux24::testing::scratch_root() + "/fuzz_country." + std::to_string(::getpid()) + ".dat";
    return path;
}

inline void write_scratch(const void *data, size_t size)
{
    FILE *f = std::fopen(scratch_file().c_str(), "wb");
    if (!f)
        fail("cannot write the scratch file");
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// init_country_set in process context, as at a fresh module start (the
// built-in record in force before it); the record it leaves in force.
inline const CountrySet &builtin_country()
{
    static const CountrySet builtin = *get_country_set();
    return builtin;
}

inline CountrySet select_country(int code, const char *name)
{
    *get_country_set() = builtin_country();
    CountrySet chosen{};
    linux24::testing::in_kernel(
        [&] { chosen = *init_country_set(scratch_file().c_str(), code, name); });
    return chosen;
}

// Every input starts from a clean log and fault list and must end with the
// kernel memory it started with.
class Round
{
  public:
    Round()
    {
        boot_once();
        linux24::clear_kernel_log();
        linux24::clear_faults();
        live_ = linux24::alloc_stats().live;
    }
    ~Round()
    {
        ::unlink(scratch_file().c_str());
        if (linux24::alloc_stats().live != live_)
            fail("kernel memory left behind");
        if (!linux24::faults().empty())
            fail(linux24::faults().front().c_str());
    }
    Round(const Round &) = delete;
    Round &operator=(const Round &) = delete;

  private:
    unsigned long live_ = 0;
};

} // namespace country_fuzz

#endif
