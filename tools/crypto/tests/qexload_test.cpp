// qexload over an emulated QEX node: the messages on the wire, the CRC, and
// every failure with its texts and status.
#include "tools.h"

#include "accel/qex_card.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace accel;
using namespace tooltest;

namespace
{

// An image file in memory; it can shrink after its size was taken.
class MemoryFile : public DeviceModel
{
  public:
    MemoryFile(std::vector<uint8_t> data, size_t shrinkTo)
        : data_(std::move(data)), limit_(shrinkTo)
    {
    }
    // The comma sets errno and then yields -1, as a write to a read-only descriptor would.
    ssize_t Write(const uint8_t *, size_t) override { return errno = EBADF, -1; }
    ssize_t Read(uint8_t *buffer, size_t size) override
    {
        // Reading stops at the limit while Seek still reports the full size. With 3000 bytes and a
        // limit of 2500, the loader learns 3000, reads 2004, and then gets 496 where it wants 996.
        size_t end = limit_ < data_.size() ? limit_ : data_.size();
        size_t n = pos_ < end ? std::min(size, end - pos_) : 0;
        std::copy(data_.begin() + long(pos_), data_.begin() + long(pos_ + n), buffer);
        pos_ += n;
        return ssize_t(n);
    }
    off_t Seek(off_t offset, int whence) override
    {
        // SEEK_END counts from the full size, not from the limit. Every other mode is taken as an
        // absolute position, so SEEK_CUR does not work here.
        pos_ = whence == SEEK_END ? data_.size() + size_t(offset) : size_t(offset);
        return off_t(pos_);
    }

  private:
    std::vector<uint8_t> data_;
    size_t limit_, pos_ = 0;
};

// What one run left behind: its status and texts, each message written to the card in order, and
// the seconds of each sleep.
struct Load {
    int status;
    std::string out, err;
    std::vector<std::vector<uint8_t>> traffic;
    std::vector<unsigned> sleeps;
};

using Fault = std::function<void(QexLoaderState &, EmulatedDevices &)>;

struct LoadSetup {
    // The defaults let a test write just {Bytes(10)}. A limit of size_t(-1) is larger than any
    // image and so means that the file does not shrink.
    LoadSetup(std::vector<uint8_t> bytes, size_t shrink = size_t(-1), Fault f = nullptr)
        : image(std::move(bytes)), shrinkTo(shrink), fault(std::move(f))
    {
    }
    std::vector<uint8_t> image;
    size_t shrinkTo;
    Fault fault;
};

Load RunLoader(std::vector<std::string> args, const LoadSetup &setup)
{
    EmulatedDevices devices;
    // The state is shared with the card model, so the test can set faults before the run and read
    // the traffic after it.
    auto loader = std::make_shared<QexLoaderState>();
    devices.Add("/dev/pqex0",
                [loader] { return std::unique_ptr<DeviceModel>(new QexCard(1, loader)); });
    // Local copies for the lambda to keep, since it builds a new file from them at every open.
    std::vector<uint8_t> image = setup.image;
    size_t shrink = setup.shrinkTo;
    devices.Add("image.bin", [image, shrink] {
        return std::unique_ptr<DeviceModel>(new MemoryFile(image, shrink));
    });
    // Faults are applied once both nodes exist and before the loader starts, so a fault can act on
    // the card, on the system calls, or on both.
    if (setup.fault)
        setup.fault(*loader, devices);
    args.insert(args.begin(), "qexload");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = crypto::QexloadMain(int(args.size()), argv.data(), devices);
    std::fflush(stdout);
    Load load{status, testing::internal::GetCapturedStdout(),
              testing::internal::GetCapturedStderr(), loader->traffic, devices.Sleeps()};
    // Every in-process test comes through here, so each failure path is also checked for a
    // descriptor left open.
    EXPECT_EQ(devices.OpenCount(), 0u) << "every node closed";
    return load;
}

// The offset counts bytes, and the message must hold four bytes from there on. Callers check the
// size first where it could be shorter.
uint32_t Word(const std::vector<uint8_t> &m, size_t offset)
{
    return BigEndianWord(&m[offset]);
}

// The second term breaks the pattern's period of 256: byte 0 is 0, but byte 256 is 1. A block sent
// twice or from the wrong place would otherwise look right.
std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + (i >> 8));
    return b;
}

const std::vector<std::string> kArgs = {"-device", "/dev/pqex0", "-image", "image.bin"};

// Extra options come after the standard ones, so a second -device in a test follows the valid one.
std::vector<std::string> With(std::vector<std::string> more)
{
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(Qexload, MessagesOnTheWire)
{
    // 0x2189 is the published check value of this CRC for the nine digits.
    EXPECT_EQ(Crc16Kermit(reinterpret_cast<const uint8_t *>("123456789"), 9), 0x2189);
    // 2004 bytes is the most that one message carries, as 44 + 2004 = 2048. The image fits in one
    // chunk, and the second message is the closing one. A single byte more, below, needs a second
    // chunk.
    Load one = RunLoader(kArgs, {Bytes(2004)});
    EXPECT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(one.traffic.size(), 2u);
    EXPECT_EQ(one.traffic[0].size(), 44u + 2004);

    Load two = RunLoader(With({"-load", "50000"}), {Bytes(2005)});
    EXPECT_EQ(two.status, 0) << two.err;
    ASSERT_EQ(two.traffic.size(), 3u);
    uint32_t pid = uint32_t(getpid());
    struct Expect {
        size_t size;
        // The -load value is read as hex. The second chunk's address is 0x50000 + 2004 = 0x507D4.
        // In each message datalen is the size less the 32-byte header: 2048 - 32 = 2016, 45 - 32 =
        // 13, 52 - 32 = 20.
        uint32_t command, flags, datalen, first, address, count;
    } expected[] = {{2048, 0x4001, 0x420, 2016, 4, 0x50000, 2004},
                    {45, 0x4001, 0x420, 13, 4, 0x507D4, 1},
                    {52, 0x4002, 0x420, 20, 16, 0x40000, 0x50000}};
    for (size_t i = 0; i < 3; ++i) {
        const auto &m = two.traffic[i];
        ASSERT_EQ(m.size(), expected[i].size) << i;
        // The loader runs inside the test process, so the process id in the header is the test's
        // own.
        EXPECT_EQ(Word(m, 0), pid);
        EXPECT_EQ(Word(m, 4), 0u);
        EXPECT_EQ(Word(m, 8), 0u);
        EXPECT_EQ(Word(m, 12), pid);
        EXPECT_EQ(Word(m, 16), expected[i].command);
        EXPECT_EQ(Word(m, 20), 0u);
        EXPECT_EQ(Word(m, 24), expected[i].flags);
        EXPECT_EQ(Word(m, 28), expected[i].datalen);
        EXPECT_EQ(Word(m, 32), expected[i].first);
        EXPECT_EQ(Word(m, 36), expected[i].address);
        EXPECT_EQ(Word(m, 40), expected[i].count);
    }
    std::vector<uint8_t> image = Bytes(2005);
    // A chunk's data begins at byte 44, after the 32-byte header and three words.
    EXPECT_EQ(std::vector<uint8_t>(two.traffic[0].begin() + 44, two.traffic[0].end()),
              std::vector<uint8_t>(image.begin(), image.begin() + 2004));
    // The closing message carries the length and the CRC of the whole image, not of the last
    // chunk.
    EXPECT_EQ(Word(two.traffic[2], 44), 2005u);
    EXPECT_EQ(Word(two.traffic[2], 48), Crc16Kermit(image.data(), image.size()));

    Load digits = RunLoader(With({"-entry", "AbC0"}),
                            {std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9'}});
    EXPECT_EQ(digits.status, 0);
    EXPECT_EQ(Word(digits.traffic[1], 48), 0x2189u);
    // The entry address may mix capitals and small letters and needs no 0x in front. Index 1 is
    // the closing message, since nine bytes make one chunk.
    EXPECT_EQ(Word(digits.traffic[1], 36), 0xABC0u);

    // A reset first: the 2-second wait after a good reply, none after another.
    Load reset = RunLoader(With({"-reset"}), {Bytes(10)});
    EXPECT_EQ(reset.status, 0);
    // The reset comes before the first chunk and is a bare header with no data.
    EXPECT_EQ(reset.traffic[0].size(), 32u);
    EXPECT_EQ(Word(reset.traffic[0], 16), 0x4010u);
    EXPECT_EQ(Word(reset.traffic[0], 24), 0x320u);
    EXPECT_EQ(reset.sleeps, std::vector<unsigned>{2});
    Load other = RunLoader(With({"-reset"}),
                           {Bytes(10), size_t(-1), [](QexLoaderState &l, EmulatedDevices &) {
                                // Entry 0 is the reply to the reset. A status other than a good
                                // one does not stop the loading; it only drops the wait.
                                l.statusFor[0] = 0x10080000;
                            }});
    EXPECT_EQ(other.status, 0);
    EXPECT_TRUE(other.sleeps.empty());
}

TEST(Qexload, Failures)
{
    const std::string device = " to accelerator device /dev/pqex0.\n";
    struct Case {
        const char *what;
        std::vector<std::string> args;
        LoadSetup setup;
        // The status names the stage that failed: 1 an application already loaded, 2 a write, 3 a
        // read, 4 the CRC, 7 opening the device, 8 the image file, 9 a refused message.
        int status;
        // Compared in full. The short write, the overlong reply and the shrinking image are no
        // system errors: their texts end in "Success", which is glibc's wording for errno 0, so
        // errno must be zero when they are printed.
        std::string err;
    } cases[] = {
        {"chunk write refused with EAGAIN",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &, EmulatedDevices &d) { d.Fail(Call::kWrite, 1, EAGAIN); })},
         1,
         "ERROR: Download Failed.  Application already loaded.\n"},
        {"short write",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &l, EmulatedDevices &) { l.shortWrite = true; })},
         2,
         "ERROR: Write Failed.  Download unsuccessful : Success\n"},
        {"reply longer than the request",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &l, EmulatedDevices &) { l.longReply = true; })},
         3,
         "ERROR: Read failed.  Target device is not booted : Success\n"},
        {"an image running already",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &l, EmulatedDevices &) { l.running = true; })},
         1,
         "ERROR: Problem while sending image image.bin" + device +
             "Possible cause: The target has been previously loaded with an application.\n"
             "ERROR: Download Failed.  Application already loaded.\n"},
        {"chunk refused",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &l, EmulatedDevices &) { l.statusFor[1] = 0x10080000; })},
         9,
         "ERROR: Problem while sending image image.bin" + device +
             "Please try to run current command again\n"},
        {"CRC one bit off",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &l, EmulatedDevices &) { l.crcOff = true; })},
         4,
         "ERROR: Incorrect CRC while sending image image.bin" + device +
             "Possible cause: Faulty accelerator card or bus error.\nPlease try to run current "
             "command again\n"},
        {"no driver",
         kArgs,
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &, EmulatedDevices &d) { d.Fail(Call::kOpen, 1, ENODEV); })},
         7,
         "\nError communicating with the accelerator /dev/pqex0: No such device\nPlease check if "
         "driver is loaded\n"},
        {"reset write fails",
         With({"-reset"}),
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &, EmulatedDevices &d) { d.Fail(Call::kWrite, 1, EIO); })},
         2,
         "ERROR: Write Failed.  Reset unsuccessful : Input/output error\n"},
        {"reset reply lost",
         With({"-reset"}),
         {Bytes(100), size_t(-1),
          Fault([](QexLoaderState &, EmulatedDevices &d) { d.Fail(Call::kRead, 1, EIO); })},
         3,
         "ERROR: Read failed.  Reset unsuccessful : Input/output error\n"},
        {"empty image after a reset",
         With({"-reset"}),
         {{}},
         8,
         "ERROR: Image File image.bin is empty.\n"},
        {"image that shrinks",
         kArgs,
         {Bytes(3000), 2500},
         8,
         "ERROR: Invalid Read from image.bin: Success\n"},
        {"no image",
         {"-device", "/dev/pqex0", "-image", "missing.bin"},
         {Bytes(1)},
         8,
         "\nError opening image from file missing.bin: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Load load = RunLoader(c.args, c.setup);
        EXPECT_EQ(load.status, c.status);
        EXPECT_EQ(load.err, c.err);
        // Errors go to stderr alone; stdout must stay empty.
        EXPECT_EQ(load.out, "");
    }
}

TEST(Qexload, CommandLine)
{
    struct Case {
        std::vector<std::string> args;
        // 6 stands for a usage error: a missing option or value, a number that is not hex, an
        // empty one, or 100000000, which is 2^32 and one too large for 32 bits. 5 is the version
        // text, which -version brings up even in the place of a device name. Stray words at the
        // end are ignored.
        int status;
    } cases[] = {
        {{"-device", "/dev/pqex0"}, 6}, {{"-image", "image.bin", "-device"}, 6},
        {With({"-load", "zz"}), 6},     {With({"-load", "100000000"}), 6},
        {With({"-entry", ""}), 6},      {With({"-device", "-version"}), 5},
        {With({"extra", "words"}), 0},
    };
    for (const Case &c : cases) {
        Load load = RunLoader(c.args, {Bytes(5)});
        EXPECT_EQ(load.status, c.status) << c.args.back();
        if (c.status == 6) {
            // rfind with position 0 can only match at the start, so this tests how the text begins
            // without fixing the rest of it.
            EXPECT_EQ(load.out.rfind("\nusage: qexload -device <device name> -image <target binary "
                                     "file name>\n\n(REQUIRED)\t-device",
                                     0),
                      0u);
        }
        if (c.status == 5) {
            EXPECT_EQ(load.out.rfind("QEX PCI Loader: Version UNLABELLED [", 0), 0u);
        }
    }
    // The deliverable, on a node in a folder that does not exist.
    Outcome run =
        RunProgram(QEXLOAD_PROGRAM, {"-device", "no-such-folder/pqex0", "-image", "x"}, {});
    // The same status as for a missing driver, because opening the device fails before the image
    // is looked at.
    EXPECT_EQ(run.status, 7);
}

} // namespace
