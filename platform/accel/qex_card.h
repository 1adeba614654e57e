// The QEX accelerator card as its driver's node /dev/pqexN shows it.
//
// A request is written whole: a 32-byte header of eight big-endian words
// (app_id low and high, trans_hndl low and high, command, status, flags,
// datalen) and datalen bytes after it.  The next read gives the reply, of the
// request's length, with the status word set (kStatusOk on success).  The
// card's operation commands are our own: random bytes, plain and CRT
// modular exponentiation, and the version record.  Used by the stand-in
// daemon (one model per card engine) and by the tools' tests.
#pragma once

#include "accel/device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace accel
{

constexpr size_t kHeaderBytes = 32;
constexpr size_t kVersionRecordBytes = 576;

// Header words, in order.
enum HeaderWord : unsigned {
    kAppIdLow = 0,
    kAppIdHigh,
    kTransLow,
    kTransHigh,
    kCommand,
    kStatus,
    kFlags,
    kDataLength,
};

enum QexCommand : uint32_t {
    // Operations.  Parameter words follow the header, then the operands'
    // bytes (least significant first), then room for the answer.
    kCommandRandom = 0x5001,    // kind, count; count bytes of room
    kCommandModExp = 0x5002,    // base, exponent, modulus lengths; room of the modulus's length
    kCommandModExpCrt = 0x5003, // base, p, q, dmp1, dmq1, iqmp lengths; room of p + q lengths
    kCommandVersion = 0x5004,   // 576 bytes of room
    // The driver's image loader commands.
    kCommandReset = 0x4010,
    kCommandLoad = 0x4001, // the word 4, target address, n; n image bytes
    kCommandBoot = 0x4002, // the word 16, entry, start, length, expected CRC
};

// CRC-16/KERMIT (reflected 0x1021, initial 0, no final inversion), bit by
// bit: the card's own reckoning.
uint16_t Crc16Kermit(const uint8_t *data, size_t size, uint16_t crc = 0);

// The loader side's faults and what it saw.
struct QexLoaderState {
    std::vector<std::vector<uint8_t>> traffic; // every request, as written
    bool running = false;
    std::vector<std::pair<uint32_t, uint8_t>> memory; // address, byte
    uint32_t statusFor[3] = {0, 0, 0};                // reset, load, boot: 0 normal
    bool crcOff = false, shortWrite = false, longReply = false;
};

enum QexStatus : uint32_t {
    kStatusOk = 0x10010000,
    kStatusInvalidArguments = 0x10020000,
    kStatusNotImplemented = 0x10070000,
    kStatusTargetError = 0x10080000,
};

enum RandomKind : uint32_t {
    kRandomHardware = 1,
    kRandomPseudo = 2,
};

uint32_t BigEndianWord(const uint8_t *bytes);
void PutBigEndianWord(uint8_t *bytes, uint32_t value);

// The version texts the card reports.
struct QexVersions {
    const char *texts[12];
};

class QexCard : public DeviceModel
{
  public:
    explicit QexCard(uint64_t seed = 1, std::shared_ptr<QexLoaderState> loader = nullptr);

    ssize_t Write(const uint8_t *data, size_t size) override;
    ssize_t Read(uint8_t *buffer, size_t size) override;

    // The reply to a request (the request's bytes with the status set and
    // the answer in its room).
    std::vector<uint8_t> Answer(const std::vector<uint8_t> &request);

  private:
    uint32_t Random(uint8_t *room, uint32_t kind, uint32_t count);
    uint32_t Loader(uint32_t command, std::vector<uint8_t> &reply);

    std::shared_ptr<QexLoaderState> loader_;
    // The last exponentiation and its answer: a rate test repeats one
    // request thousands of times.
    std::vector<uint8_t> lastRequest_, lastReply_;
    uint64_t state_;
    std::vector<uint8_t> reply_;
    bool pending_ = false;
};

} // namespace accel
