// MD5 digests (RFC 1321) of memory blocks, whole files, files block by block
// and file ranges, as 32 lower-case hexadecimal digits.
//
// The engine checks downloaded files and parts with these.  The helpers read
// in blocks of 102400 bytes and ask the caller's Md5Work before each block
// whether to go on, so a download thread can be cancelled between blocks.
// Plain C++; usable from any thread, one context per caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Md5Context
{
  public:
    Md5Context();
    void update(const void *data, size_t length);
    // Ends the digest; the context must be reset before it is used again.
    void final(uint8_t digest[16]);
    std::string finalHex();
    void reset();

  private:
    void transform(const uint8_t block[64]);

    uint32_t m_count[2]; // bit count, low word first
    uint32_t m_state[4];
    uint8_t m_buffer[64];
};

std::string Md5Hex(const uint8_t digest[16]);

// Block size in which files and memory are read and digested.
constexpr uint32_t kMd5BlockSize = 102400;

// Digest of one block of a file, as the per-block helper lists them.
struct Md5Block {
    uint64_t offset = 0;
    uint32_t size = 0;
    std::string md5;
    bool flags[2] = {false, false}; // kept for the caller, always cleared here
};

// What the caller lets the helpers do between blocks.
class Md5Work
{
  public:
    virtual ~Md5Work() = default;
    // Asked before each block; false stops the helper, which then fails.
    virtual bool keepGoing() { return true; }
    // Told after each block with its length.
    virtual void blockDone(uint32_t /*length*/) {}
    // Bracket the time a file is open: the caller may forbid cancellation.
    virtual void fileOpened() {}
    virtual void fileClosed() {}
};

// All return false when the file cannot be opened or read, a seek fails, or
// the work was stopped; hex is then left empty.
bool Md5OfMemory(const void *data, size_t length, std::string &hex, Md5Work *work = nullptr);
bool Md5OfFile(const std::string &path, std::string &hex, Md5Work *work = nullptr);
bool Md5OfFileBlocks(const std::string &path, std::string &hex, std::vector<Md5Block> &blocks,
                     Md5Work *work = nullptr);
// size bytes from offset; fewer when the file ends before.
bool Md5OfFileRange(const std::string &path, uint64_t offset, uint64_t size, std::string &hex,
                    Md5Work *work = nullptr);
