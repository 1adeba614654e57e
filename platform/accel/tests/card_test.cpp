// The QEX card model behind the emulated device seam.
#include "accel/device.h"
#include "accel/qex_card.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

using namespace accel;

namespace
{

std::vector<uint8_t> Request(uint32_t command, const std::vector<uint32_t> &params,
                             const std::vector<uint8_t> &bytes, size_t room)
{
    std::vector<uint8_t> message(kHeaderBytes + 4 * params.size() + bytes.size() + room, 0);
    PutBigEndianWord(&message[4 * kCommand], command);
    PutBigEndianWord(&message[4 * kDataLength], uint32_t(message.size() - kHeaderBytes));
    for (size_t i = 0; i < params.size(); ++i)
        PutBigEndianWord(&message[kHeaderBytes + 4 * i], params[i]);
    std::copy(bytes.begin(), bytes.end(), message.begin() + long(kHeaderBytes + 4 * params.size()));
    return message;
}

uint32_t Status(const std::vector<uint8_t> &reply)
{
    return BigEndianWord(&reply[4 * kStatus]);
}

TEST(QexCard, OperationsThroughTheDevices)
{
    EmulatedDevices devices;
    devices.Add("/dev/pqex0", [] { return std::unique_ptr<DeviceModel>(new QexCard(5)); });
    int fd = devices.Open("/dev/pqex0", 0);
    ASSERT_GE(fd, 0);

    // 4^13 mod 497 = 445, operands least significant byte first.
    std::vector<uint8_t> request = Request(kCommandModExp, {1, 1, 2}, {4, 13, 0xF1, 0x01}, 2);
    ASSERT_EQ(devices.Write(fd, request.data(), request.size()), ssize_t(request.size()));
    std::vector<uint8_t> reply(2048);
    ASSERT_EQ(devices.Read(fd, reply.data(), reply.size()), ssize_t(request.size()));
    reply.resize(request.size());
    EXPECT_EQ(Status(reply), kStatusOk);
    EXPECT_EQ(reply[reply.size() - 2] | reply.back() << 8, 445);

    struct Case {
        const char *what;
        std::vector<uint8_t> request;
        uint32_t status;
    } cases[] = {
        {"zero modulus", Request(kCommandModExp, {1, 1, 1}, {4, 13, 0}, 1),
         kStatusInvalidArguments},
        {"zero prime", Request(kCommandModExpCrt, {1, 1, 1, 1, 1, 1}, {4, 0, 7, 1, 1, 1}, 2),
         kStatusInvalidArguments},
        {"lengths beyond the message", Request(kCommandModExp, {100, 1, 1}, {4, 13, 7}, 1),
         kStatusInvalidArguments},
        {"unknown command", Request(0x7777, {}, {}, 0), kStatusNotImplemented},
        {"pseudo-random bytes", Request(kCommandRandom, {kRandomPseudo, 16}, {}, 16), kStatusOk},
        {"version record", Request(kCommandVersion, {}, {}, kVersionRecordBytes), kStatusOk},
    };
    QexCard card;
    for (const Case &c : cases)
        EXPECT_EQ(Status(card.Answer(c.request)), c.status) << c.what;

    // A read with nothing asked, and a failure set on the second write.
    EXPECT_EQ(devices.Read(fd, reply.data(), reply.size()), -1);
    EXPECT_EQ(errno, EAGAIN);
    devices.Fail(Call::kWrite, 2, EIO);
    EXPECT_EQ(devices.Write(fd, request.data(), request.size()), -1);
    EXPECT_EQ(errno, EIO);
    devices.Sleep(2);
    EXPECT_EQ(devices.Sleeps(), std::vector<unsigned>{2});
    EXPECT_EQ(devices.Close(fd), 0);
    EXPECT_EQ(devices.Open("/dev/pqex1", 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
