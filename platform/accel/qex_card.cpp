// The QEX card's operations, computed with GMP.
#include "accel/qex_card.h"

#include <gmp.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace accel
{

namespace
{

// Reads the operand at `at` of `size` bytes (least significant first).
void Import(mpz_t to, const uint8_t *at, size_t size)
{
    mpz_import(to, size, -1, 1, 0, 0, at);
}

// Writes the value into the room, least significant byte first; false when
// it does not fit.
bool Export(const mpz_t value, uint8_t *room, size_t size)
{
    size_t needed = (mpz_sizeinbase(value, 2) + 7) / 8;
    if (mpz_sgn(value) == 0)
        needed = 0;
    if (needed > size)
        return false;
    std::memset(room, 0, size);
    size_t count = 0;
    mpz_export(room, &count, -1, 1, 0, 0, value);
    return true;
}

struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
};

const QexVersions kVersions = {{"2.4.1 (stand-in)", "2.4.1 (stand-in)", "1.8.0",
                                "Mar 12 2001 10:15:00", "gcc 2.95.2", "Mar 10 2001 09:00:00", "3.1",
                                "QX-0001234 QEX1000", "IXP1200 B0", "1.2", "Feb 28 2001",
                                "16:40:12"}};
const unsigned kVersionOffsets[12] = {0, 100, 200, 232, 264, 280, 312, 328, 424, 520, 536, 552};
const unsigned kVersionRooms[12] = {100, 100, 32, 32, 16, 32, 16, 96, 96, 16, 16, 24};

} // namespace

uint32_t BigEndianWord(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void PutBigEndianWord(uint8_t *bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

QexCard::QexCard(uint64_t seed, std::shared_ptr<QexLoaderState> loader)
    : loader_(loader ? std::move(loader) : std::make_shared<QexLoaderState>()),
      state_(seed ? seed : 1)
{
}

uint16_t Crc16Kermit(const uint8_t *data, size_t size, uint16_t crc)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return crc;
}

uint32_t QexCard::Loader(uint32_t command, std::vector<uint8_t> &reply)
{
    QexLoaderState &l = *loader_;
    auto word = [&reply](size_t offset) { return BigEndianWord(&reply[offset]); };
    uint32_t flags = word(4 * kFlags), length = word(4 * kDataLength);
    size_t data = reply.size() - kHeaderBytes;
    int index = command == kCommandReset ? 0 : command == kCommandLoad ? 1 : 2;
    if (l.statusFor[index])
        return l.statusFor[index];
    switch (command) {
    case kCommandReset:
        if (flags != 0x320 || length != 0 || data != 0)
            return kStatusInvalidArguments;
        l.running = false;
        l.memory.clear();
        return kStatusOk;
    case kCommandLoad: {
        if (flags != 0x420 || data < 12 || length != data || word(32) != 4 || word(40) != data - 12)
            return kStatusInvalidArguments;
        if (l.running)
            return kStatusNotImplemented;
        uint32_t address = word(36);
        for (size_t i = 0; i < data - 12; ++i)
            l.memory.push_back({uint32_t(address + i), reply[44 + i]});
        return kStatusOk;
    }
    default: {
        if (flags != 0x420 || data != 20 || length != 20 || word(32) != 16)
            return kStatusInvalidArguments;
        uint32_t start = word(40), size = word(44);
        std::vector<uint8_t> image(size, 0);
        for (const auto &byte : l.memory)
            if (byte.first >= start && byte.first - start < size)
                image[byte.first - start] = byte.second;
        uint32_t crc = Crc16Kermit(image.data(), image.size());
        if (l.crcOff)
            crc ^= 0x0100;
        PutBigEndianWord(&reply[48], crc);
        l.running = true;
        return kStatusOk;
    }
    }
}

ssize_t QexCard::Write(const uint8_t *data, size_t size)
{
    if (size < kHeaderBytes) {
        errno = EINVAL;
        return -1;
    }
    loader_->traffic.emplace_back(data, data + size);
    if (loader_->shortWrite)
        return static_cast<ssize_t>(size - 1);
    reply_ = Answer(std::vector<uint8_t>(data, data + size));
    if (loader_->longReply)
        reply_.insert(reply_.end(), 4, 0);
    pending_ = true;
    return static_cast<ssize_t>(size);
}

ssize_t QexCard::Read(uint8_t *buffer, size_t size)
{
    if (!pending_) {
        errno = EAGAIN;
        return -1;
    }
    size_t n = reply_.size() < size ? reply_.size() : size;
    std::memcpy(buffer, reply_.data(), n);
    pending_ = false;
    return static_cast<ssize_t>(n);
}

uint32_t QexCard::Random(uint8_t *room, uint32_t kind, uint32_t count)
{
    if (kind == kRandomHardware) {
        size_t done = 0;
        while (done < count) {
            ssize_t n = getrandom(room + done, count - done, 0);
            if (n <= 0)
                return kStatusTargetError;
            done += static_cast<size_t>(n);
        }
        return kStatusOk;
    }
    if (kind != kRandomPseudo)
        return kStatusInvalidArguments;
    for (uint32_t i = 0; i < count; ++i) {
        // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        room[i] = uint8_t((state_ * 2685821657736338717ull) >> 56);
    }
    return kStatusOk;
}

std::vector<uint8_t> QexCard::Answer(const std::vector<uint8_t> &request)
{
    uint32_t asked = BigEndianWord(request.data() + 4 * kCommand);
    bool exponentiation = asked == kCommandModExp || asked == kCommandModExpCrt;
    if (exponentiation && request == lastRequest_)
        return lastReply_;
    std::vector<uint8_t> reply = request;
    uint8_t *data = reply.data() + kHeaderBytes;
    size_t size = reply.size() - kHeaderBytes;
    uint32_t command = BigEndianWord(reply.data() + 4 * kCommand);
    uint32_t length = BigEndianWord(reply.data() + 4 * kDataLength);
    uint32_t status = kStatusInvalidArguments;

    // Parameter words, each checked against what the request holds.
    auto words = [&](size_t n, uint32_t *out) {
        if (length != size || size < 4 * n)
            return false;
        for (size_t i = 0; i < n; ++i)
            out[i] = BigEndianWord(data + 4 * i);
        return true;
    };
    auto fits = [&](size_t params, const uint32_t *lengths, size_t n, uint64_t room) {
        uint64_t total = 4 * params + room;
        for (size_t i = 0; i < n; ++i)
            total += lengths[i];
        return total == size;
    };

    switch (command) {
    case kCommandReset:
    case kCommandLoad:
    case kCommandBoot:
        status = Loader(command, reply);
        break;
    case kCommandRandom: {
        uint32_t p[2];
        if (words(2, p) && fits(2, nullptr, 0, p[1]))
            status = Random(data + 8, p[0], p[1]);
        break;
    }
    case kCommandModExp: {
        uint32_t p[3];
        if (!words(3, p) || !fits(3, p, 3, p[2]))
            break;
        const uint8_t *at = data + 12;
        Mpz base, exponent, modulus, result;
        Import(base.v, at, p[0]);
        Import(exponent.v, at + p[0], p[1]);
        Import(modulus.v, at + p[0] + p[1], p[2]);
        if (mpz_sgn(modulus.v) == 0)
            break;
        mpz_powm(result.v, base.v, exponent.v, modulus.v);
        status =
            Export(result.v, data + 12 + p[0] + p[1] + p[2], p[2]) ? kStatusOk : kStatusTargetError;
        break;
    }
    case kCommandModExpCrt: {
        uint32_t p[6];
        if (!words(6, p) || !fits(6, p, 6, uint64_t(p[1]) + p[2]))
            break;
        const uint8_t *at = data + 24;
        Mpz base, prime1, prime2, dmp1, dmq1, iqmp, m1, m2, h, result;
        mpz_t *into[6] = {&base.v, &prime1.v, &prime2.v, &dmp1.v, &dmq1.v, &iqmp.v};
        for (int i = 0; i < 6; ++i) {
            Import(*into[i], at, p[i]);
            at += p[i];
        }
        if (mpz_sgn(prime1.v) == 0 || mpz_sgn(prime2.v) == 0)
            break;
        mpz_powm(m1.v, base.v, dmp1.v, prime1.v);
        mpz_powm(m2.v, base.v, dmq1.v, prime2.v);
        mpz_sub(h.v, m1.v, m2.v);
        mpz_mul(h.v, h.v, iqmp.v);
        mpz_mod(h.v, h.v, prime1.v);
        mpz_mul(result.v, h.v, prime2.v);
        mpz_add(result.v, result.v, m2.v);
        status = Export(result.v, const_cast<uint8_t *>(at), size_t(p[1]) + p[2])
                     ? kStatusOk
                     : kStatusTargetError;
        break;
    }
    case kCommandVersion:
        if (length != size || size != kVersionRecordBytes)
            break;
        std::memset(data, 0, size);
        for (int i = 0; i < 12; ++i)
            std::strncpy(reinterpret_cast<char *>(data + kVersionOffsets[i]), kVersions.texts[i],
                         kVersionRooms[i] - 1);
        status = kStatusOk;
        break;
    default:
        status = kStatusNotImplemented;
        break;
    }
    PutBigEndianWord(reply.data() + 4 * kStatus, status);
    if (exponentiation) {
        lastRequest_ = request;
        lastReply_ = reply;
    }
    return reply;
}

} // namespace accel
