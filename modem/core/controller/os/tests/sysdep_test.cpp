// The core's OS services: text and memory functions by their edge cases,
// allocation by context, tasks, millisecond timers on 10 ms jiffies, sleep,
// the 32-bit microsecond clock, interrupt flags and module loading.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include "controller/os/sysdep.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Runs the OS services against a linux24 kernel controlled by the test. The text tests and the
// plain memory tests call the functions directly, while tests built on this fixture get a freshly
// booted kernel with an empty fault list and log. Those wrap service calls in call_in_kernel, then
// move time on with run_for or run_until_idle so that queued work can run, and compare what the
// callbacks recorded. TearDown fails a test that left a kernel fault, so callbacks and frees are
// checked for that as well.
class Sysdep : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::BootOptions o;
        o.module_dir = CVMDM_TEST_MODULE_DIR;
        linux24::boot(o);
        linux24::clear_faults();
        linux24::clear_kernel_log();
    }
    void TearDown() override
    {
        EXPECT_TRUE(linux24::faults().empty());
        linux24::shutdown();
    }
};

// ---- text -----------------------------------------------------------------------

TEST(SysdepText, Atoi)
{
    // The prefix picks the base: 0x is hexadecimal, a leading 0 octal, anything else decimal. Only
    // one minus sign is accepted; a plus sign or a blank ends the parse at once with 0. Parsing
    // stops at the first character that is no digit of the base, so "09" is octal 0 followed by a
    // stray 9. Values wrap to 32 bits, which makes 4294967295 come out as -1.
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"-0x10", -16},
        {"010", 8},
        {"123", 123},
        {"-5", -5},
        {"0x1F", 31},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"--5", 0},
        {"+5", 0},
        {" 5", 0},
        {"4294967295", -1},
        {"-2147483648", INT_MIN},
        {"09", 0},
        {"-0", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sysdep_atoi(c.text), c.value) << '"' << c.text << '"';
}

TEST(SysdepText, CompareAnswersMinusOneZeroOrOneByUnsignedBytes)
{
    // The results must be exactly -1, 0 or 1, not just the right sign. "\x80" sorts above "a"
    // because 128 is greater than 97 when bytes are unsigned. With n = 2, "abc" and "abd" are
    // equal since the difference lies at index 2, and n = 0 makes any pair equal. The last row
    // shows that comparison ends at the terminator even when n reaches past it.
    struct Case {
        const char *a, *b;
        unsigned long n;
        int cmp, ncmp;
    } cases[] = {
        {"a", "b", 1, -1, -1},   {"b", "a", 1, 1, 1},       {"abc", "abc", 9, 0, 0},
        {"\x80", "a", 1, 1, 1},  {"ab", "a", 9, 1, 1},      {"a", "ab", 9, -1, -1},
        {"", "", 1, 0, 0},       {"abc", "abd", 2, -1, 0},  {"abc", "xyz", 0, -1, 0},
        {"zzz", "zza", 3, 1, 1}, {"a\0x", "a\0y", 3, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sysdep_strcmp(c.a, c.b), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(sysdep_strncmp(c.a, c.b, c.n), c.ncmp) << c.a << " " << c.b << " " << c.n;
    }
}

TEST(SysdepText, CopiesAndSearches)
{
    char buf[8];
    // The buffer is prefilled with x so that bytes the copy did not write stay visible. For "ab"
    // with n = 5, two characters and three zeros are written and the last three x remain.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(sysdep_strncpy(buf, "ab", 5), buf);
    EXPECT_EQ(std::string(buf, 8), std::string("ab\0\0\0xxx", 8)) << "zero fill up to n";
    std::memset(buf, 'x', sizeof buf);
    sysdep_strncpy(buf, "abcdef", 3);
    EXPECT_EQ(std::string(buf, 8), "abcxxxxx") << "no terminator when src is longer";

    char s[16] = "AT";
    EXPECT_EQ(sysdep_strcat(s, "DT5"), s);
    EXPECT_STREQ(s, "ATDT5");
    EXPECT_EQ(sysdep_strcpy(s, "OK"), s);
    EXPECT_STREQ(s, "OK");
    EXPECT_EQ(sysdep_strlen(""), 0u);
    EXPECT_EQ(sysdep_strlen("CONNECT"), 7u);

    const char *hello = "hello";
    EXPECT_EQ(sysdep_strchr(hello, 'l'), hello + 2);
    EXPECT_EQ(sysdep_strchr(hello, 0), hello + 5) << "the terminator when c is 0";
    EXPECT_EQ(sysdep_strchr(hello, 'z'), nullptr);
    // Adding 256 leaves the low byte of the character unchanged, so the search still finds the
    // first l at index 2.
    EXPECT_EQ(sysdep_strchr(hello, 'l' + 256), hello + 2) << "compared as a char";
    EXPECT_EQ(sysdep_strstr(hello, "llo"), hello + 2);
    EXPECT_EQ(sysdep_strstr(hello, ""), hello);
    EXPECT_EQ(sysdep_strstr(hello, "hello!"), nullptr);
    EXPECT_EQ(sysdep_strstr("", "a"), nullptr);
}

TEST(SysdepText, CharacterClassesOnTheLow8Bits)
{
    // Only the low byte of the argument counts: 'a' + 256 gives 'A', and -1 is taken as 0xFF. Case
    // mapping also covers accented Latin-1 letters, which lie 0x20 apart like the ASCII ones, for
    // example 0xE9 and 0xC9. 0xD7 is the multiplication sign, not a letter, and stays as it is.
    // '@' and '[' are the neighbours of 'A' and 'Z' and guard the range limits.
    struct Case {
        int c, upper, lower, digit;
    } cases[] = {
        {'a', 'A', 'a', 0},       {'A', 'A', 'a', 0},         {'5', '5', '5', 1},
        {'a' + 256, 'A', 'a', 0}, {'5' + 0x300, '5', '5', 1}, {-1, 0xDF, 0xFF, 0},
        {0xE9, 0xC9, 0xE9, 0},    {0xC9, 0xC9, 0xE9, 0},      {0xD7, 0xD7, 0xD7, 0},
        {'@', '@', '@', 0},       {'[', '[', '[', 0},         {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sysdep_toupper(c.c), c.upper) << c.c;
        EXPECT_EQ(sysdep_tolower(c.c), c.lower) << c.c;
        // The digit test is compared as a truth value, so any nonzero answer counts as yes.
        EXPECT_EQ(sysdep_isdigit(c.c) != 0, c.digit != 0) << c.c;
    }
}

TEST(SysdepText, SprintfAnswersCharactersWritten)
{
    char buf[64];
    // Four characters for RING, two for -3, two for 0A and two blanks make 10; the terminator is
    // not counted.
    EXPECT_EQ(sysdep_sprintf(buf, "%s %d %02X", "RING", -3, 0xA), 10);
    EXPECT_STREQ(buf, "RING -3 0A");
    EXPECT_EQ(sysdep_sprintf(buf, ""), 0);
    EXPECT_STREQ(buf, "");
}

// ---- memory -----------------------------------------------------------------------

TEST(SysdepMemory, CopyEveryLengthAndAlignment)
{
    // The source bytes run from 1 to 218 in steps of 7, so all 32 differ and a copy from a wrong
    // offset cannot match by chance.
    unsigned char src[32], dst[40];
    for (int i = 0; i < 32; ++i)
        src[i] = static_cast<unsigned char>(i * 7 + 1);
    // Lengths 0 to 11 with four source and four destination offsets reach each mix of unaligned
    // head, whole words and tail for a copy that works in 4-byte units.
    for (unsigned long n = 0; n <= 11; ++n)
        for (int so = 0; so < 4; ++so)
            for (int d = 0; d < 4; ++d) {
                // 0xEE is 238, above the largest source byte, so a guard byte that still holds it
                // was not overwritten by source data. The fill is repeated for each combination
                // because the previous copy left its bytes behind.
                std::memset(dst, 0xEE, sizeof dst);
                EXPECT_EQ(sysdep_memcpy(dst + d, src + so, n), dst + d);
                EXPECT_EQ(std::memcmp(dst + d, src + so, n), 0) << n << " " << so << " " << d;
                EXPECT_EQ(dst[d + n], 0xEE) << "nothing beyond n";
                // With d = 0 there is no byte in front of the destination to check.
                if (d > 0) {
                    EXPECT_EQ(dst[d - 1], 0xEE);
                }
            }
}

TEST(SysdepMemory, SetCompareAndSearch)
{
    unsigned char b[6] = {1, 2, 3, 4, 5, 6};
    // The fill value is cut to its low byte, so 0x1FF writes 0xFF, and only indexes 1 to 3 change.
    EXPECT_EQ(sysdep_memset(b + 1, 0x1FF, 3), b + 1);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 6),
              (std::vector<unsigned char>{1, 0xFF, 0xFF, 0xFF, 5, 6}));
    EXPECT_GT(sysdep_memcmp("\x80", "\x01", 1), 0) << "bytes are unsigned";
    EXPECT_LT(sysdep_memcmp("ab", "ac", 2), 0);
    EXPECT_EQ(sysdep_memcmp("ab", "ac", 1), 0);
    EXPECT_EQ(sysdep_memcmp("x", "y", 0), 0);
    const char *t = "abc\0xyz";
    EXPECT_EQ(sysdep_memchr(t, 'x', 7), t + 4) << "not stopped by a zero byte";
    EXPECT_EQ(sysdep_memchr(t, 'x', 4), nullptr) << "not beyond n";
    EXPECT_EQ(sysdep_memchr(t, 'b' + 512, 3), t + 1);
    EXPECT_EQ(sysdep_memchr(t, 'a', 0), nullptr);
}

TEST_F(Sysdep, AllocationIsAtomicInBottomHalvesAndInterrupts)
{
    // These are static because the tasklet takes a plain function pointer, which a lambda can only
    // become when it captures nothing.
    static tasklet_struct bh;
    static void *from_bh;
    static sysdep_task *task_from_bh;
    tasklet_init(
        &bh,
        [](unsigned long) {
            from_bh = sysdep_malloc(100);
            task_from_bh = sysdep_init_task(nullptr, nullptr);
        },
        0);
    // The counters are compared as differences around the tasklet run. Both the plain allocation
    // and the task allocation must count as atomic there, since code in a bottom half must not
    // sleep for memory.
    linux24::AllocStats before = linux24::alloc_stats();
    linux24::call_in_kernel([] { tasklet_schedule(&bh); });
    linux24::run_until_idle();
    linux24::AllocStats after = linux24::alloc_stats();
    EXPECT_EQ(after.atomic - before.atomic, 2u);
    EXPECT_EQ(after.kernel, before.kernel);
    void *p = nullptr;
    // From process context the same sysdep_malloc counts as a kernel allocation. The objects made
    // in the tasklet are released here too, and both free functions must accept null.
    linux24::call_in_kernel([&] {
        p = sysdep_malloc(10);
        EXPECT_NE(p, nullptr);
        sysdep_free(p);
        sysdep_free(from_bh);
        sysdep_free_task(task_from_bh);
        sysdep_free(nullptr);
        sysdep_free_task(nullptr);
    });
    EXPECT_EQ(linux24::alloc_stats().kernel - after.kernel, 1u);
    // No live block may remain: the two from the tasklet and the one made in process context have
    // all been freed.
    EXPECT_EQ(linux24::alloc_stats().live, 0u);
}

// ---- tasks and timers ---------------------------------------------------------------

std::vector<std::string> ran;

TEST_F(Sysdep, TasksRunOnTheEventThreadWithTheirLatestArgument)
{
    // The result list lives outside the test so that the captureless routine can reach it, and it
    // is cleared because it outlives a single run.
    ran.clear();
    sysdep_task *t = nullptr;
    auto routine = [](void *data) {
        ran.push_back(std::string(static_cast<const char *>(data)) +
                      (in_interrupt() ? "/interrupt" : "/process"));
    };
    static char first[] = "first", second[] = "second";
    linux24::call_in_kernel([&] {
        t = sysdep_init_task(routine, first);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(sysdep_schedule_task(t), 1);
        // The second call answers 0 because the task is already queued, yet it replaces the
        // argument. The one run that follows therefore sees "second", not "first".
        EXPECT_EQ(sysdep_schedule_event(t, second), 0) << "queued once";
        EXPECT_EQ(sysdep_schedule_task(nullptr), 0);
        EXPECT_EQ(sysdep_schedule_event(nullptr, first), 0);
        // Cancelling here does not withdraw the queued run: the check after run_until_idle still
        // expects it to have happened once.
        sysdep_cancel_task(t);
    });
    linux24::run_until_idle();
    EXPECT_EQ(ran, std::vector<std::string>{"second/process"});
    // After it has run, the same task can be queued again, this time with the other argument.
    linux24::call_in_kernel([&] { sysdep_schedule_event(t, first); });
    linux24::run_until_idle();
    EXPECT_EQ(ran, (std::vector<std::string>{"second/process", "first/process"}));
    linux24::call_in_kernel([&] { sysdep_free_task(t); });
}

TEST_F(Sysdep, TimersInMillisecondsOnTenMillisecondJiffies)
{
    struct Case {
        // Milliseconds are divided by 10 and rounded down, so 19 ms becomes 1 jiffy and anything
        // below 10 ms becomes 0. The last row uses the largest 32-bit value to show that the
        // conversion does not overflow on the way.
        unsigned long ms, jiffies;
    } cases[] = {{0, 0},  {5, 0},  {9, 0},      {10, 1},
                 {19, 1}, {20, 2}, {1000, 100}, {4294967295ul, 429496729}};
    for (const Case &c : cases) {
        linux24::call_in_kernel([&] {
            sysdep_timer *t = sysdep_init_timer([](unsigned long) {}, 0);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(sysdep_add_timer(t, c.ms), 0);
            EXPECT_EQ(t->expires - jiffies, c.jiffies) << c.ms << " ms";
            // Deleting answers 1 while the timer is pending and 0 once it is not, so a second
            // delete does no harm.
            EXPECT_EQ(sysdep_del_timer(t), 1);
            EXPECT_EQ(sysdep_del_timer(t), 0);
            sysdep_free_timer(t);
        });
    }
    linux24::call_in_kernel([] {
        EXPECT_EQ(sysdep_add_timer(nullptr, 10), -1);
        EXPECT_EQ(sysdep_del_timer(nullptr), 0);
        sysdep_free_timer(nullptr);
    });
}

TEST_F(Sysdep, TimerExpiresInBottomHalfAtTheNextJiffyOrLater)
{
    static std::vector<std::string> fired;
    fired.clear();
    static unsigned long start;
    sysdep_timer *t5 = nullptr, *t30 = nullptr, *freed = nullptr;
    // Each entry reads argument@jiffies since start/context, for example "30@3/bh".
    auto fn = [](unsigned long d) {
        fired.push_back(std::to_string(d) + "@" + std::to_string(jiffies - start) +
                        (in_interrupt() ? "/bh" : "/process"));
    };
    linux24::call_in_kernel([&] {
        start = jiffies;
        t5 = sysdep_init_timer(fn, 5);
        t30 = sysdep_init_timer(fn, 30);
        freed = sysdep_init_timer(fn, 99);
        sysdep_add_timer(t30, 30);
        sysdep_add_timer(t5, 5);
        sysdep_add_timer(freed, 10);
        sysdep_free_timer(freed); // unlinked before it is freed
    });
    linux24::run_for(100);
    // The 5 ms timer is set for 0 jiffies ahead and runs at the next tick, number 1; 30 ms gives
    // 3. The timer with argument 99 would have been due at tick 1 as well, so its absence shows
    // that freeing it took it off the list.
    EXPECT_EQ(fired, (std::vector<std::string>{"5@1/bh", "30@3/bh"}));
    linux24::call_in_kernel([&] {
        sysdep_free_timer(t5);
        sysdep_free_timer(t30);
    });
}

TEST_F(Sysdep, SleepRoundsDownToJiffies)
{
    static std::vector<unsigned long> slept;
    slept.clear();
    static sysdep_task *task;
    linux24::call_in_kernel([] {
        // The sleeps run inside a task because sleeping needs process context, which the event
        // thread provides.
        task = sysdep_init_task(
            [](void *) {
                for (unsigned long ms : {25ul, 100ul, 5ul}) {
                    unsigned long j = jiffies;
                    sysdep_sleep(ms);
                    slept.push_back(jiffies - j);
                }
            },
            nullptr);
        sysdep_schedule_task(task);
    });
    // The three sleeps take 13 ticks, or 130 ms, so 1000 ms leaves ample time for the task to
    // finish before it is freed.
    linux24::run_for(1000);
    // A sleep of less than a jiffy lasts until the next tick.
    EXPECT_EQ(slept, (std::vector<unsigned long>{2, 10, 1}));
    linux24::call_in_kernel([] { sysdep_free_task(task); });
}

TEST_F(Sysdep, MicrosecondClockIs32BitsAndWraps)
{
    // 4294 seconds and 967290 microseconds make 4294967290, which is 6 below 2 to the power 32.
    // Ten microseconds later the counter has wrapped to 4, and unsigned subtraction still yields
    // 10.
    linux24::set_time_of_day(4294, 967290);
    unsigned int before = 0, after = 0;
    linux24::call_in_kernel([&] {
        before = sysdep_get_utime();
        udelay(10);
        after = sysdep_get_utime();
    });
    EXPECT_EQ(before, 4294967290u);
    EXPECT_EQ(after, 4u);
    EXPECT_EQ(after - before, 10u) << "differences survive the wrap";
}

TEST_F(Sysdep, FlagsSaveAndRestoreTheInterruptState)
{
    linux24::call_in_kernel([] {
        unsigned long outer = 0, inner = 0;
        sysdep_save_flags(&outer);
        sysdep_cli();
        // 0x200 is the interrupt-enable bit of the x86 flags register, so 0 here means that
        // interrupts are off.
        EXPECT_EQ(linux24_save_flags() & 0x200, 0u);
        sysdep_save_flags(&inner);
        sysdep_cli();
        // The inner flags were saved after the first sysdep_cli, so restoring them brings back the
        // disabled state. Only the outer pair, saved before it, turns interrupts on again; nested
        // pairs must be undone in reverse order.
        sysdep_restore_flags(&inner);
        EXPECT_EQ(linux24_save_flags() & 0x200, 0u) << "the inner pair keeps them off";
        sysdep_restore_flags(&outer);
        EXPECT_EQ(linux24_save_flags() & 0x200, 0x200u);
    });
}

} // namespace
