// libFuzzer target for client's reply reader: any bytes as a proxy's reply,
// read at once and in pieces cut where the first byte says.  Both readings
// agree; no reading takes more than it was given; a reply with a length
// ends exactly after its head and body; after its end a reply takes
// nothing more.
#include "reply.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_client_reply: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool head = data[0] & 0x80;
    const size_t piece = size_t(data[0] & 0x7f) + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size = size - 1;

    client_reply::reader whole(head), pieces(head);
    size_t used_whole = whole.feed(bytes, size);
    size_t used_pieces = 0;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        size_t used = pieces.feed(bytes + at, n);
        if (used > n)
            fail("a piece took more than it was given");
        if (used < n && !pieces.complete())
            fail("a piece left bytes of an unfinished reply");
        used_pieces += used;
    }
    if (used_whole > size)
        fail("the reply took more than it was given");
    if (used_whole != used_pieces || whole.complete() != pieces.complete() ||
        whole.malformed() != pieces.malformed() || whole.status() != pieces.status() ||
        whole.body() != pieces.body() || whole.content_length() != pieces.content_length())
        fail("whole and in pieces read apart");
    if (whole.complete()) {
        if (whole.feed(bytes, size) != 0)
            fail("a complete reply took more");
        if (whole.malformed() || whole.body() == client_reply::body_kind::until_close)
            fail("a reply to the end of the stream is complete");
        if (whole.body() == client_reply::body_kind::length &&
            whole.head_size() + whole.content_length() > used_whole)
            fail("a reply ended before its head and body");
    } else if (used_whole != size) {
        fail("an unfinished reply left bytes");
    }
    if (whole.content_length() > client_reply::length_limit)
        fail("a length past its limit");
    return 0;
}
