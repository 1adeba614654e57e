// A server's reply header block of any content: the status line, header
// values within the buffers the client gives them, the connection rule,
// lengths, ranges and the modification times of HTTP and FTP servers.
#include "engine/httpText.h"
#include "engine/servertime.h"

#include <cstdlib>
#include <string>

namespace
{

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The client reads at most one block of the reply's head.
    if (size > kHeadBlockSize)
        size = kHeadBlockSize;
    const std::string block(reinterpret_cast<const char *>(data), size);

    int major = 0, minor = 0, code = 0;
    StatusLine(block, major, minor, code);
    ConnectionMustClose(block);

    std::string length;
    if (HeaderValue(block, "Content-Length", kLengthValueSize, length)) {
        check(length.size() < kLengthValueSize);
        uint32_t n = 0;
        ContentLength(length, n);
    }
    std::string range;
    if (HeaderValue(block, "Content-Range", kDateValueSize, range)) {
        check(range.size() < kDateValueSize);
        uint32_t first = 0, last = 0, total = 0;
        ContentRange(range, first, last, total);
    }
    std::string date;
    if (HeaderValue(block, "Last-Modified", kDateValueSize, date)) {
        check(date.size() < kDateValueSize);
        ParseHttpDate(date);
    }
    // The whole block as a date and as an FTP reply: neither may read past it.
    ParseHttpDate(block);
    ParseMdtmReply(block);
    uint32_t n = 0, first = 0, last = 0, total = 0;
    ContentLength(block, n);
    ContentRange(block, first, last, total);
    return 0;
}
