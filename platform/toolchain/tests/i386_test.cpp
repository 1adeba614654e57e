// The i386 tree builds code for the 32-bit machine the modules were written
// for: records laid out as 32-bit words hold pointers in one word.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace
{
struct WordRecord {
    uint32_t id;
    void *buffer;
    uint32_t size;
};
} // namespace

TEST(I386Toolchain, PointersAreFourBytes)
{
    EXPECT_EQ(sizeof(void *), 4u);
    EXPECT_EQ(sizeof(long), 4u);
    EXPECT_EQ(sizeof(WordRecord), 12u);
    EXPECT_EQ(offsetof(WordRecord, size), 8u);
}

TEST(I386Toolchain, RunsOnAnI386Target)
{
#if defined(__i386__)
    SUCCEED();
#else
    FAIL() << "not compiled for i386";
#endif
}
