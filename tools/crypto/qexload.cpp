// qexload: loads a target image into a QEX card through its driver's node
// and starts it: an optional reset, the image in chunks of 2004 bytes, then
// the boot command with the image's CRC-16, which the card must confirm.
#include "tools.h"

#include "qex.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace crypto
{

namespace
{

constexpr uint32_t kReset = 0x4010, kLoadChunk = 0x4001, kBoot = 0x4002;
constexpr uint32_t kStatusSuccess = 0x10010000, kStatusLoaded = 0x10070000;
constexpr uint32_t kResetFlags = 0x320, kLoadFlags = 0x420;
constexpr size_t kChunk = 2004, kHeaderBytes = 32, kReplyRoom = 2048;

enum Result {
    kDone = 0,
    kAlreadyLoaded = 1,
    kWriteFailed = 2,
    kReadFailed = 3,
    kBadBoot = 4,
    kVersionShown = 5,
    kUsageShown = 6,
    kNoDevice = 7,
    kBadImage = 8,
    kChunkRefused = 9,
};

const char kBuildStamp[] = "[" __DATE__ " " __TIME__ ", gcc " __VERSION__ "]";

// The reflected CRC-16 of 0x1021 a nibble at a time: TableLow[i] is the CRC
// of the byte i, TableHigh[i] that of the byte i * 16.
constexpr uint16_t ByteCrc(unsigned byte)
{
    uint16_t crc = uint16_t(byte);
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    return crc;
}

struct CrcTables {
    uint16_t low[16], high[16];
};

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (unsigned i = 0; i < 16; ++i) {
        t.low[i] = ByteCrc(i);
        t.high[i] = ByteCrc(i * 16);
    }
    return t;
}

constexpr CrcTables kCrc = MakeTables();

// A request's or reply's header: eight words, big-endian on the wire.
struct QEX_MSG_HEADER {
    uint32_t app_id[2];     // the process id, then its sign extension
    uint32_t trans_hndl[2]; // 0, then the process id
    uint32_t command;
    uint32_t status;
    uint32_t flags;
    uint32_t datalen; // bytes after the header
};
static_assert(sizeof(QEX_MSG_HEADER) == 32, "a header is eight words");

// The boot request's parameters after its first word.
struct BootParameters {
    uint32_t EntryAddress;
    uint32_t StartAddress;
    uint32_t TargetLength;
    uint32_t ExpectedCRC; // CRC-16 of the whole image
};
static_assert(sizeof(BootParameters) == 16, "four words");

void Usage()
{
    std::printf("\nusage: qexload -device <device name> -image <target binary file name>\n\n");
    std::printf("(REQUIRED)\t-device <Accelerator device name> = (eg: /dev/pqex0, /dev/pqex1, "
                "etc)\n");
    std::printf("(REQUIRED)\t-image\t<Target binary file name> = (eg: qextarg.bin )\n");
    std::printf("(OPTIONAL)\t-load\t<Destination address for application [in hex]> (DEFAULT = "
                "40000)\n");
    std::printf("(OPTIONAL)\t-entry\t<Entry point in application [in hex]>          (DEFAULT = "
                "40000)\n");
    std::printf("(OPTIONAL)\t-reset\t : Send reset command before executing download\n");
    std::printf("(OPTIONAL)\t-version : Display version number and exit\n");
}

// A hexadecimal word; false for anything else (also beyond 32 bits).
bool HexWord(const char *text, uint32_t &value)
{
    if (!*text)
        return false;
    uint64_t v = 0;
    for (const char *c = text; *c; ++c) {
        int digit;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else
            return false;
        v = v * 16 + unsigned(digit);
        if (v > 0xFFFFFFFFu)
            return false;
    }
    value = uint32_t(v);
    return true;
}

// The accelerator device, read-write.
int OpenAccel(accel::DeviceSystem &devices, const std::string &name)
{
    return devices.Open(name.c_str(), O_RDWR);
}

// The target image, for binary reading.
int OpenImage(accel::DeviceSystem &devices, const std::string &name)
{
    return devices.Open(name.c_str(), O_RDONLY);
}

class Loader
{
  public:
    explicit Loader(accel::DeviceSystem &devices) : devices_(devices) {}

    uint16_t crc16(const uint8_t *data, size_t length, uint16_t crc)
    {
        for (size_t i = 0; i < length; ++i) {
            unsigned x = data[i] ^ (crc & 0xFF);
            crc = uint16_t(kCrc.high[x >> 4] ^ kCrc.low[x & 0x0F] ^ (crc >> 8));
        }
        return crc;
    }

    void GenerateMsgHeader(uint8_t *message, uint32_t command, uint32_t status, uint32_t flags,
                           uint32_t datalen)
    {
        uint32_t pid = uint32_t(getpid());
        int32_t signedPid = int32_t(pid);
        QEX_MSG_HEADER h{};
        h.app_id[0] = pid;
        h.app_id[1] = signedPid < 0 ? 0xFFFFFFFFu : 0u;
        h.trans_hndl[0] = 0;
        h.trans_hndl[1] = pid;
        h.command = command;
        h.status = status;
        h.flags = flags;
        h.datalen = datalen;
        uint32_t words[8];
        std::memcpy(words, &h, sizeof words);
        BEndToLEnd(words, 8);
        std::memcpy(message, words, sizeof words);
    }

    void WriteInt(uint8_t *at, uint32_t value)
    {
        BEndToLEnd(&value, 1);
        std::memcpy(at, &value, 4);
    }

    bool WriteMessage(int fd, const uint8_t *message, size_t length)
    {
        return devices_.Write(fd, message, length) == ssize_t(length);
    }

    // The reply of a request of `length` bytes; false when it has another
    // length.
    bool ReadReply(int fd, size_t length, std::vector<uint8_t> &reply, size_t convertWords)
    {
        reply.assign(kReplyRoom, 0);
        ssize_t n = devices_.Read(fd, reply.data(), reply.size());
        if (n != ssize_t(length))
            return false;
        reply.resize(length);
        std::vector<uint32_t> words(convertWords);
        std::memcpy(words.data(), reply.data(), 4 * convertWords);
        LEndToBEnd(words.data(), uint32_t(convertWords));
        std::memcpy(reply.data(), words.data(), 4 * convertWords);
        return true;
    }

    static uint32_t Word(const std::vector<uint8_t> &reply, size_t offset)
    {
        uint32_t w;
        std::memcpy(&w, &reply[offset], 4);
        return w;
    }

    int ResetDev(int fd)
    {
        uint8_t message[kHeaderBytes];
        GenerateMsgHeader(message, kReset, 0, kResetFlags, 0);
        if (!WriteMessage(fd, message, sizeof message))
            return kWriteFailed;
        std::vector<uint8_t> reply;
        if (!ReadReply(fd, sizeof message, reply, 8))
            return kReadFailed;
        if (Word(reply, 20) == kStatusSuccess)
            devices_.Sleep(2);
        return kDone;
    }

    int BootTarget(int fd, int image, const std::string &imageName, const std::string &device,
                   uint32_t load, uint32_t entry)
    {
        off_t size = devices_.Seek(image, 0, SEEK_END);
        if (size <= 0 || size > 0xFFFFFFFF) {
            std::fprintf(stderr, "ERROR: Image File %s is empty.\n", imageName.c_str());
            return kBadImage;
        }
        devices_.Seek(image, 0, SEEK_SET);
        uint16_t crc = 0;
        std::vector<uint8_t> message(44 + kChunk), reply;
        for (uint64_t sent = 0; sent < uint64_t(size);) {
            size_t n = size_t(std::min<uint64_t>(kChunk, uint64_t(size) - sent));
            GenerateMsgHeader(message.data(), kLoadChunk, 0, kLoadFlags, uint32_t(n + 12));
            WriteInt(&message[32], 4);
            WriteInt(&message[36], uint32_t(load + sent));
            WriteInt(&message[40], uint32_t(n));
            errno = 0;
            if (devices_.Read(image, &message[44], n) != ssize_t(n)) {
                std::fprintf(stderr, "ERROR: Invalid Read from %s: %s\n", imageName.c_str(),
                             std::strerror(errno));
                return kBadImage;
            }
            crc = crc16(&message[44], n, crc);
            errno = 0;
            if (devices_.Write(fd, message.data(), 44 + n) != ssize_t(44 + n))
                return errno == EAGAIN ? kAlreadyLoaded : kWriteFailed;
            if (!ReadReply(fd, 44 + n, reply, 8))
                return kReadFailed;
            uint32_t status = Word(reply, 20);
            if (status != kStatusSuccess) {
                std::fprintf(stderr,
                             "ERROR: Problem while sending image %s to accelerator device %s.\n",
                             imageName.c_str(), device.c_str());
                if (status == kStatusLoaded) {
                    std::fprintf(stderr, "Possible cause: The target has been previously loaded "
                                         "with an application.\n");
                    return kAlreadyLoaded;
                }
                std::fprintf(stderr, "Please try to run current command again\n");
                return kChunkRefused;
            }
            sent += n;
        }
        uint8_t boot[52];
        GenerateMsgHeader(boot, kBoot, 0, kLoadFlags, 20);
        BootParameters p{};
        p.EntryAddress = entry;
        p.StartAddress = load;
        p.TargetLength = uint32_t(size);
        p.ExpectedCRC = crc;
        WriteInt(&boot[32], 16);
        WriteInt(&boot[36], p.EntryAddress);
        WriteInt(&boot[40], p.StartAddress);
        WriteInt(&boot[44], p.TargetLength);
        WriteInt(&boot[48], p.ExpectedCRC);
        if (!WriteMessage(fd, boot, sizeof boot))
            return kWriteFailed;
        if (!ReadReply(fd, sizeof boot, reply, 13))
            return kReadFailed;
        if (Word(reply, 20) == kStatusSuccess && Word(reply, 48) == p.ExpectedCRC)
            return kDone;
        std::fprintf(stderr,
                     "ERROR: Incorrect CRC while sending image %s to accelerator device %s.\n",
                     imageName.c_str(), device.c_str());
        std::fprintf(stderr, "Possible cause: Faulty accelerator card or bus error.\n");
        std::fprintf(stderr, "Please try to run current command again\n");
        return kBadBoot;
    }

  private:
    accel::DeviceSystem &devices_;
};

} // namespace

int QexloadMain(int argc, char **argv, accel::DeviceSystem &devices)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-version") == 0) {
            std::printf("QEX PCI Loader: Version %s %s \n", "UNLABELLED", kBuildStamp);
            return kVersionShown;
        }
    }
    // Names are taken whole, of any length.
    std::string device, image;
    uint32_t load = 0x40000, entry = 0x40000;
    bool reset = false, haveDevice = false, haveImage = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        bool takesValue =
            word == "-device" || word == "-image" || word == "-load" || word == "-entry";
        if (takesValue && i + 1 >= argc) {
            Usage();
            return kUsageShown;
        }
        if (word == "-device") {
            device = argv[++i];
            haveDevice = true;
        } else if (word == "-image") {
            image = argv[++i];
            haveImage = true;
        } else if (word == "-load" || word == "-entry") {
            if (!HexWord(argv[++i], word == "-load" ? load : entry)) {
                Usage();
                return kUsageShown;
            }
        } else if (word == "-reset") {
            reset = true;
        }
    }
    if (!haveDevice || !haveImage) {
        Usage();
        return kUsageShown;
    }

    int fd = OpenAccel(devices, device);
    if (fd < 0) {
        int error = errno;
        std::fprintf(stderr, "\nError communicating with the accelerator %s: %s\n", device.c_str(),
                     std::strerror(error));
        if (error == ENODEV)
            std::fprintf(stderr, "Please check if driver is loaded\n");
        return kNoDevice;
    }
    Loader loader(devices);
    int result = kDone;
    if (reset) {
        result = loader.ResetDev(fd);
        if (result == kWriteFailed)
            std::fprintf(stderr, "ERROR: Write Failed.  Reset unsuccessful : %s\n",
                         std::strerror(errno));
        else if (result == kReadFailed)
            std::fprintf(stderr, "ERROR: Read failed.  Reset unsuccessful : %s\n",
                         std::strerror(errno));
    }
    int imageFd = -1;
    if (result == kDone) {
        imageFd = OpenImage(devices, image);
        if (imageFd < 0) {
            std::fprintf(stderr, "\nError opening image from file %s: %s\n", image.c_str(),
                         std::strerror(errno));
            result = kBadImage;
        } else {
            result = loader.BootTarget(fd, imageFd, image, device, load, entry);
            if (result == kWriteFailed)
                std::fprintf(stderr, "ERROR: Write Failed.  Download unsuccessful : %s\n",
                             std::strerror(errno));
            else if (result == kReadFailed)
                std::fprintf(stderr, "ERROR: Read failed.  Target device is not booted : %s\n",
                             std::strerror(errno));
            else if (result == kAlreadyLoaded)
                std::fprintf(stderr, "ERROR: Download Failed.  Application already loaded.\n");
        }
    }
    devices.Close(fd);
    if (imageFd >= 0)
        devices.Close(imageFd);
    return result;
}

} // namespace crypto
