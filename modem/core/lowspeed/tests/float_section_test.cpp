// Float sections on the kernel layer's emulated CR0: the token and TS by
// the state the section finds, the interrupted code's x87 registers given
// back bit for bit, and the layer's reports of a section left open or
// slept in.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include "lowspeed/float_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace
{

class FloatSection : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        linux24::clear_faults();
    }
    void TearDown() override { linux24::shutdown(); }

    static bool faultSays(const char *text)
    {
        for (const std::string &f : linux24::faults())
            if (f.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// The parts of an FNSAVE image that belong to the program rather than to
// the last instruction: control, status and tag words and the eight
// registers (the instruction and operand pointers are left out).
struct X87State {
    uint16_t control, status, tags;
    uint8_t registers[80];
};

X87State visibleState(const uint8_t (&image)[108])
{
    X87State s;
    std::memcpy(&s.control, image + 0, 2);
    std::memcpy(&s.status, image + 4, 2);
    std::memcpy(&s.tags, image + 8, 2);
    std::memcpy(s.registers, image + 28, 80);
    return s;
}

TEST_F(FloatSection, ATokenOfEightWhenTheUnitIsFreeAndTsSetAgainAtTheEnd)
{
    linux24::call_in_kernel([] {
        ASSERT_TRUE(read_cr0() & X86_CR0_TS);
        alignas(8) uint8_t area[FLOAT_SAVE_AREA_SIZE];
        unsigned int token = FloatPrefix(area);
        EXPECT_EQ(token, 8u);
        EXPECT_FALSE(read_cr0() & X86_CR0_TS);
        volatile float x = 3.0f;
        x = x * 1.5f;
        EXPECT_EQ(x, 4.5f);
        FloatSuffix(token, area);
        EXPECT_TRUE(read_cr0() & X86_CR0_TS);
    });
    EXPECT_TRUE(linux24::faults().empty());
}

// An inner section (the interrupt path inside a process's section) finds TS
// clear, saves the outer registers and puts them back: the outer code's
// rounding and precision control, its stack and its tags are unchanged.
TEST_F(FloatSection, ANestedSectionGivesTheOuterRegistersBackBitForBit)
{
    linux24::call_in_kernel([] {
        alignas(8) uint8_t outerArea[FLOAT_SAVE_AREA_SIZE];
        alignas(8) uint8_t innerArea[FLOAT_SAVE_AREA_SIZE];
        alignas(8) uint8_t before[108];
        alignas(8) uint8_t after[108];
        const uint16_t controlWord = 0x0C7F; // chop, single precision, all masked
        unsigned int outer = FloatPrefix(outerArea);
        ASSERT_EQ(outer, 8u);

        __asm__ __volatile__("fldcw %1\n\t"
                             "fldpi\n\t"
                             "fld1\n\t"
                             "fldl2e\n\t"
                             "fnsave %0\n\t"
                             "frstor %0"
                             : "=m"(before)
                             : "m"(controlWord)
                             : "memory");
        unsigned int inner = FloatPrefix(innerArea);
        EXPECT_EQ(inner, 0u);
        volatile double y = 2.0;
        y = y / 3.0; // the inner code's own, at full precision from FNINIT
        volatile uint16_t innerControl = 0;
        __asm__ __volatile__("fnstcw %0" : "=m"(innerControl));
        FloatSuffix(inner, innerArea);
        __asm__ __volatile__("fnsave %0" : "=m"(after) : : "memory");

        EXPECT_EQ(innerControl, 0x037F);
        EXPECT_DOUBLE_EQ(y, 2.0 / 3.0);
        EXPECT_FALSE(read_cr0() & X86_CR0_TS);
        X87State b = visibleState(before), a = visibleState(after);
        EXPECT_EQ(a.control, b.control);
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.tags, b.tags);
        EXPECT_EQ(0, std::memcmp(a.registers, b.registers, sizeof a.registers));
        FloatSuffix(outer, outerArea);
        EXPECT_TRUE(read_cr0() & X86_CR0_TS);
    });
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(FloatSection, TheKernelReportsASectionLeftOpenOrSleptIn)
{
    alignas(8) static uint8_t area[FLOAT_SAVE_AREA_SIZE];
    linux24::call_in_kernel([] { FloatPrefix(area); });
    EXPECT_TRUE(faultSays("left a float section open"));

    linux24::clear_faults();
    linux24::call_in_kernel([] {
        unsigned int token = FloatPrefix(area);
        set_current_state(TASK_RUNNING);
        schedule();
        FloatSuffix(token, area);
    });
    EXPECT_TRUE(faultSays("sleeping inside a float section"));
}

} // namespace
