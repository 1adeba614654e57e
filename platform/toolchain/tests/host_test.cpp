// The host tree builds 64-bit Linux programs with the sanitizers on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

TEST(HostToolchain, BuildsSixtyFourBitCode)
{
    EXPECT_EQ(sizeof(void *), 8u);
    EXPECT_EQ(sizeof(long), 8u);
}

TEST(HostToolchain, FilesRoundTripInTheBuildTree)
{
    // mkstemp writes the final name over the X's, so this must be a writable array.
    char name[] = "roundtripXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = "Merovia\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The write left the offset at 8, the end of the file; without the rewind the read would
    // return 0 bytes.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    char back[16] = {};
    ASSERT_EQ(read(fd, back, sizeof back), static_cast<ssize_t>(text.size()));
    close(fd);
    unlink(name);
    EXPECT_EQ(std::string(back), text);
}
