#include "md5.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

constexpr uint32_t kInit[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Per-round shift amounts and sine-derived constants of RFC 1321, section 3.4.
constexpr uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t rotl(uint32_t x, unsigned n)
{
    return (x << n) | (x >> (32 - n));
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool seekTo(std::FILE *f, uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Tells the work a file is open for as long as this lives.
class OpenStretch
{
  public:
    explicit OpenStretch(Md5Work *work) : m_work(work)
    {
        if (m_work)
            m_work->fileOpened();
    }
    ~OpenStretch()
    {
        if (m_work)
            m_work->fileClosed();
    }
    OpenStretch(const OpenStretch &) = delete;
    OpenStretch &operator=(const OpenStretch &) = delete;

  private:
    Md5Work *m_work;
};

// Digests up to limit bytes from the file's current position; blocks, when
// given, get one record per block starting at offset.
bool digestStream(std::FILE *f, uint64_t offset, uint64_t limit, std::string &hex,
                  std::vector<Md5Block> *blocks, Md5Work *work)
{
    std::vector<uint8_t> buffer(kMd5BlockSize);
    Md5Context whole;
    uint64_t left = limit;
    while (left > 0) {
        if (work && !work->keepGoing())
            return false;
        size_t want = left < kMd5BlockSize ? static_cast<size_t>(left) : kMd5BlockSize;
        size_t got = std::fread(buffer.data(), 1, want, f);
        if (got == 0) {
            if (std::ferror(f))
                return false;
            break;
        }
        whole.update(buffer.data(), got);
        if (blocks) {
            Md5Context one;
            one.update(buffer.data(), got);
            Md5Block block;
            block.offset = offset;
            block.size = static_cast<uint32_t>(got);
            block.md5 = one.finalHex();
            blocks->push_back(block);
        }
        if (work)
            work->blockDone(static_cast<uint32_t>(got));
        offset += got;
        left -= got;
        if (got < want) {
            if (std::ferror(f))
                return false;
            break;
        }
    }
    hex = whole.finalHex();
    return true;
}

bool digestFile(const std::string &path, uint64_t offset, uint64_t limit, std::string &hex,
                std::vector<Md5Block> *blocks, Md5Work *work)
{
    hex.clear();
    OpenStretch stretch(work);
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    if (offset > 0 && !seekTo(f.get(), offset))
        return false;
    std::string result;
    if (!digestStream(f.get(), offset, limit, result, blocks, work))
        return false;
    hex = result;
    return true;
}

} // namespace

Md5Context::Md5Context()
{
    reset();
}

void Md5Context::reset()
{
    m_count[0] = m_count[1] = 0;
    std::memcpy(m_state, kInit, sizeof m_state);
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void Md5Context::transform(const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5Context::update(const void *data, size_t length)
{
    const uint8_t *in = static_cast<const uint8_t *>(data);
    size_t used = (m_count[0] >> 3) & 0x3f;
    uint64_t bits = (uint64_t(m_count[1]) << 32 | m_count[0]) + (uint64_t(length) << 3);
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);
    size_t room = 64 - used;
    size_t i = 0;
    if (length >= room) {
        std::memcpy(m_buffer + used, in, room);
        transform(m_buffer);
        for (i = room; i + 64 <= length; i += 64)
            transform(in + i);
        used = 0;
    }
    std::memcpy(m_buffer + used, in + i, length - i);
}

void Md5Context::final(uint8_t digest[16])
{
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(m_count[0] >> (8 * i));
        bits[i + 4] = static_cast<uint8_t>(m_count[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    size_t used = (m_count[0] >> 3) & 0x3f;
    update(padding, used < 56 ? 56 - used : 120 - used);
    update(bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<uint8_t>(m_state[i] >> (8 * j));
}

std::string Md5Context::finalHex()
{
    uint8_t digest[16];
    final(digest);
    return Md5Hex(digest);
}

std::string Md5Hex(const uint8_t digest[16])
{
    static const char digits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i) {
        hex[i * 2] = digits[digest[i] >> 4];
        hex[i * 2 + 1] = digits[digest[i] & 15];
    }
    return hex;
}

bool Md5OfMemory(const void *data, size_t length, std::string &hex, Md5Work *work)
{
    hex.clear();
    const uint8_t *in = static_cast<const uint8_t *>(data);
    Md5Context context;
    size_t done = 0;
    while (done < length) {
        if (work && !work->keepGoing())
            return false;
        size_t n = length - done < kMd5BlockSize ? length - done : kMd5BlockSize;
        context.update(in + done, n);
        if (work)
            work->blockDone(static_cast<uint32_t>(n));
        done += n;
    }
    hex = context.finalHex();
    return true;
}

bool Md5OfFile(const std::string &path, std::string &hex, Md5Work *work)
{
    return digestFile(path, 0, UINT64_MAX, hex, nullptr, work);
}

bool Md5OfFileBlocks(const std::string &path, std::string &hex, std::vector<Md5Block> &blocks,
                     Md5Work *work)
{
    std::vector<Md5Block> found;
    if (!digestFile(path, 0, UINT64_MAX, hex, &found, work))
        return false;
    blocks.insert(blocks.end(), found.begin(), found.end());
    return true;
}

bool Md5OfFileRange(const std::string &path, uint64_t offset, uint64_t size, std::string &hex,
                    Md5Work *work)
{
    return digestFile(path, offset, size, hex, nullptr, work);
}
