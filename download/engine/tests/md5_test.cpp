// MD5 digests against RFC 1321's test suite and md5sum's output.
#include "engine/md5.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using enginetest::TestBytes;
using enginetest::WriteFile;

namespace
{

// Checks the digests of memory, whole files, file ranges and single blocks against known values,
// and the hooks through which a caller follows or stops the work. The fixture writes files of
// predictable bytes and deletes them after each case, so the expected digests depend on the size
// alone. The sizes lie around 102400, the length of a block: none, exactly one, one byte more, and
// two with a rest.
struct Vector {
    const char *message;
    const char *digest;
};

// RFC 1321, appendix A.5.
const Vector kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321Suite)
{
    for (const Vector &v : kRfcSuite) {
        std::string hex;
        ASSERT_TRUE(Md5OfMemory(v.message, std::strlen(v.message), hex));
        EXPECT_EQ(hex, v.digest) << '"' << v.message << '"';
    }
}

TEST(Md5, PiecewiseUpdatesEqualOneUpdate)
{
    const char *message = kRfcSuite[6].message;
    // The message has 80 bytes and MD5 works on blocks of 64. A split at 64 ends on the border, 63
    // and 65 lie beside it, and after 55 the second update must first fill the block with 9 bytes
    // and then keep 16.
    for (size_t split : {1u, 55u, 56u, 63u, 64u, 65u}) {
        Md5Context context;
        context.update(message, split);
        context.update(message + split, std::strlen(message) - split);
        EXPECT_EQ(context.finalHex(), kRfcSuite[6].digest) << split;
    }
}

// Digests of TestBytes(n) as md5sum prints them.
struct FileCase {
    size_t size;
    const char *digest;
};
const FileCase kFiles[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e"},
    {102400, "f2ed998d28e273774f7f823a18cda3cb"},
    {102401, "2ff88f66a5f3678651d8170ca1d49597"},
    {250000, "246ea0585cf9579a99cab644cc0cfd20"},
};

// Files are noted as they are made and removed in TearDown, which also runs when an ASSERT leaves
// the case early.
class Md5Files : public ::testing::Test
{
  protected:
    std::string make(size_t size)
    {
        // ctest runs the cases side by side in one folder: one name per case.
        std::string path =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(size) + ".bin";
        std::vector<uint8_t> bytes = TestBytes(size);
        // EXPECT and not ASSERT: a fatal check returns without a value, which this function cannot
        // do.
        EXPECT_TRUE(WriteFile(path, bytes.data(), bytes.size()));
        made.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string &p : made)
            std::remove(p.c_str());
    }
    std::vector<std::string> made;
};

TEST_F(Md5Files, WholeFilesEqualMd5sum)
{
    for (const FileCase &c : kFiles) {
        std::string hex;
        ASSERT_TRUE(Md5OfFile(make(c.size), hex)) << c.size;
        EXPECT_EQ(hex, c.digest) << c.size;
        std::vector<uint8_t> bytes = TestBytes(c.size);
        ASSERT_TRUE(Md5OfMemory(bytes.data(), bytes.size(), hex));
        EXPECT_EQ(hex, c.digest) << "memory " << c.size;
    }
}

TEST_F(Md5Files, RangesEqualMd5sumOfTheSlice)
{
    const std::string path = make(250000);
    // The second range covers bytes 102399 to 204800 and so crosses two multiples of 102400. The
    // third asks for 50000 bytes with 10000 left: the digest is that of the 10000, and the call
    // succeeds.
    struct Range {
        uint64_t offset, size;
        const char *digest; // dd skip=offset count=size | md5sum
    } ranges[] = {
        {1000, 5000, "c34a4c8af457c7557247ec74db74ad73"},
        {102399, 102402, "5b4a9b1286f2dbf420e83c42cd4f2214"},
        {240000, 50000, "2ed4891542399e22fde53cdde5d1bbd8"}, // runs past the end
        {0, 102400, "f2ed998d28e273774f7f823a18cda3cb"},
        {250000, 10, "d41d8cd98f00b204e9800998ecf8427e"}, // at the end: nothing
    };
    for (const Range &r : ranges) {
        std::string hex;
        ASSERT_TRUE(Md5OfFileRange(path, r.offset, r.size, hex)) << r.offset;
        EXPECT_EQ(hex, r.digest) << r.offset << "+" << r.size;
    }
}

TEST_F(Md5Files, BlockRecordsPerBlock)
{
    std::vector<Md5Block> blocks;
    std::string hex;
    ASSERT_TRUE(Md5OfFileBlocks(make(102400), hex, blocks));
    // A file of exactly one block gives one record, with no empty one after it, and the block's
    // digest equals the file's.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].offset, 0u);
    EXPECT_EQ(blocks[0].size, 102400u);
    EXPECT_EQ(blocks[0].md5, hex);

    blocks.clear();
    ASSERT_TRUE(Md5OfFileBlocks(make(250000), hex, blocks));
    EXPECT_EQ(hex, "246ea0585cf9579a99cab644cc0cfd20");
    ASSERT_EQ(blocks.size(), 3u);
    const char *digests[] = {"f2ed998d28e273774f7f823a18cda3cb", "df23958e41ad8a737f6709b3933420ce",
                             "8bd378bc5a6ff6121417626a8b5c0d71"};
    // The offsets are 0, 102400 and 204800, and the last block holds the remaining 45200 bytes.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].offset, i * 102400u);
        EXPECT_EQ(blocks[i].md5, digests[i]);
        EXPECT_FALSE(blocks[i].flags[0] || blocks[i].flags[1]);
    }
    EXPECT_EQ(blocks[2].size, 250000u - 204800u);

    blocks.clear();
    ASSERT_TRUE(Md5OfFileBlocks(make(0), hex, blocks));
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Md5Files, MissingFileFails)
{
    // A failed call must clear the old text, or a caller could take it for the file's digest.
    std::string hex = "stale";
    std::vector<Md5Block> blocks;
    EXPECT_FALSE(Md5OfFile("no-such-file.bin", hex));
    EXPECT_TRUE(hex.empty());
    EXPECT_FALSE(Md5OfFileBlocks("no-such-file.bin", hex, blocks));
    EXPECT_FALSE(Md5OfFileRange("no-such-file.bin", 0, 10, hex));
}

// Counts what the helpers tell it and stops after a number of blocks.
class CountingWork : public Md5Work
{
  public:
    explicit CountingWork(int allowed) : allowed(allowed) {}
    // Allows as many calls as given: with 2, the first and second return true and the third false.
    // Refused calls are counted too.
    bool keepGoing() override { return asked++ < allowed; }
    void blockDone(uint32_t length) override { lengths.push_back(length); }
    void fileOpened() override { ++open; }
    void fileClosed() override { --open; }
    int allowed;
    int asked = 0;
    // Goes up on open and down on close, so 0 at the end means that the two were paired, also on a
    // stopped run.
    int open = 0;
    std::vector<uint32_t> lengths;
};

TEST_F(Md5Files, WorkHearsEveryBlockAndCanStop)
{
    const std::string path = make(250000);
    std::string hex;
    CountingWork all(100);
    ASSERT_TRUE(Md5OfFile(path, hex, &all));
    EXPECT_EQ(all.lengths, (std::vector<uint32_t>{102400, 102400, 45200}));
    EXPECT_EQ(all.open, 0);

    CountingWork two(2);
    // Two blocks are worked through and the third is refused: the call fails, the digest is empty
    // and the file is closed.
    EXPECT_FALSE(Md5OfFile(path, hex, &two));
    EXPECT_TRUE(hex.empty());
    EXPECT_EQ(two.lengths.size(), 2u);
    EXPECT_EQ(two.open, 0);

    std::vector<uint8_t> bytes = TestBytes(250000);
    // With nothing allowed the first question already ends the work, for memory as for files.
    CountingWork none(0);
    EXPECT_FALSE(Md5OfMemory(bytes.data(), bytes.size(), hex, &none));
}

} // namespace
