// The reply reader: where each kind of reply ends, the same whether the
// bytes come at once or one by one, and what a malformed or overlong head
// leaves (the rest of the stream, every byte still the reply's).
#include "reply.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using client_reply::body_kind;
using client_reply::line_limit;
using client_reply::reader;

// What a reader says once the whole stream has been fed; used is the sum of what the single feeds
// took.
struct outcome {
    size_t used;
    bool complete;
    bool malformed;
    int status;
    body_kind body;
};

outcome read_all(const std::string &bytes, bool head, size_t piece)
{
    reader r(head);
    size_t used = 0;
    // Feeding goes on after the reply is complete, so a reader that took bytes of the next reply
    // would show in used. The last piece may be shorter: 10 bytes in pieces of 7 go in as 7 and 3.
    for (size_t at = 0; at < bytes.size(); at += piece)
        used += r.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    return {used, r.complete(), r.malformed(), r.status(), r.body()};
}

TEST(reply_reader, where_each_reply_ends)
{
    // A well-formed reply of 23 bytes follows each case, so a reader that runs past its end finds
    // a head it could read instead of an error.
    const std::string after = "HTTP/1.0 200 OK\r\n\r\nnext";
    // Some rows differ in one detail only. Equal lengths given twice are accepted, different ones
    // are malformed. Chunked as the last coding sets the end, even against a Content-Length of 99;
    // with gzip after it the reply runs to the close without being malformed. In "chunk too long"
    // the size is 2, so the "c" stands where CR LF is due. The size in "chunk size overflow" is 2
    // to the 60th, which would fit 64 bits but must be refused.
    struct {
        const char *name;
        std::string reply, rest; // the reply, what the stream holds after it
        bool head;
        // Both false is a valid outcome: a sound reply without a length, which ends with the
        // stream. No row has both true.
        bool complete, malformed;
        // 0 where the status line itself could not be read; a fault further on keeps the status
        // already read, here 200.
        int status;
        // The kind at the end of the stream: a bad chunk turns a chunked body into until_close.
        body_kind body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", after, false, true, false,
         200, body_kind::length},
        {"length zero", "HTTP/1.0 200 OK\r\nContent-length:0\r\n\r\n", after, false, true, false,
         200, body_kind::length},
        {"same length twice",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\ncontent-length: 2 \r\n\r\nab", after, false, true,
         false, 200, body_kind::length},
        {"line feeds only", "HTTP/1.0 200 OK\nContent-Length: 2\n\nab", after, false, true, false,
         200, body_kind::length},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n"
         "5;name=x\r\nhello\r\nA \r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n",
         after, false, true, false, 200, body_kind::chunked},
        {"gzip then chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n0\r\n\r\n", after, false, true,
         false, 200, body_kind::chunked},
        {"chunked then gzip",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", after, false,
         false, false, 200, body_kind::until_close},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", after, false,
         true, false, 304, body_kind::none},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", after, false, true, false, 204,
         body_kind::none},
        {"head", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", after, true, true, false, 200,
         body_kind::none},
        {"interim first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", after, false,
         true, false, 200, body_kind::length},
        {"no length", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", after, false, false, false, 200,
         body_kind::until_close},
        {"no reason", "HTTP/1.0 404\r\nContent-Length: 0\r\n\r\n", after, false, true, false, 404,
         body_kind::length},
        // Malformed heads: the rest of the stream is the reply.
        {"no status line", "<html>hello</html>\r\n\r\n", after, false, false, true, 0,
         body_kind::until_close},
        {"short status", "HTTP/1.0 20 OK\r\n\r\n", after, false, false, true, 0,
         body_kind::until_close},
        {"no colon", "HTTP/1.0 200 OK\r\nContent-Length 5\r\n\r\nhello", after, false, false, true,
         200, body_kind::until_close},
        {"folded header", "HTTP/1.0 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n\r\n", after,
         false, false, true, 200, body_kind::until_close},
        {"two lengths", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
         after, false, false, true, 200, body_kind::until_close},
        {"signed length", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", after, false, false,
         true, 200, body_kind::until_close},
        {"huge length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", after,
         false, false, true, 200, body_kind::until_close},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", after,
         false, false, true, 200, body_kind::until_close},
        {"chunk too long",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", after, false,
         false, true, 200, body_kind::until_close},
        {"chunk size overflow",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", after, false,
         false, true, 200, body_kind::until_close},
    };
    for (const auto &c : cases) {
        // All at once, byte by byte, and in sevens, which cut at odd places. In "length" the reply
        // has 43 bytes: the piece that starts at 42 must give up one byte and leave six, and later
        // pieces must give none.
        for (size_t piece : {c.reply.size() + c.rest.size(), size_t(1), size_t(7)}) {
            const std::string bytes = c.reply + c.rest;
            outcome o = read_all(bytes, c.head, piece);
            // Incomplete: every byte up to the end of the stream is the reply's.
            EXPECT_EQ(o.used, c.complete ? c.reply.size() : bytes.size()) << c.name << " " << piece;
            EXPECT_EQ(o.complete, c.complete) << c.name << " " << piece;
            EXPECT_EQ(o.malformed, c.malformed) << c.name << " " << piece;
            EXPECT_EQ(o.status, c.status) << c.name << " " << piece;
            EXPECT_EQ(o.body, c.body) << c.name << " " << piece;
        }
    }
}

// A line of exactly line_limit bytes (its CR LF included) is read; one byte
// more, or far more, and the reply runs to the end of the stream.
TEST(reply_reader, lines_at_and_past_their_bound)
{
    const std::string status = "HTTP/1.0 200 OK\r\n";
    // 9 is "X-Pad: " (7 bytes) and CR LF (2).
    auto header_of = [](size_t size) {
        return "X-Pad: " + std::string(size - 9, 'p') + "\r\n"; // size bytes in all
    };
    // 15 is "HTTP/1.0 200 " (13 bytes) and CR LF (2).
    auto status_of = [](size_t size) {
        return "HTTP/1.0 200 " + std::string(size - 15, 'r') + "\r\n";
    };
    // Gives the reply an end if the long line before it is accepted; after a refused line this
    // length must not count, and the reply stays incomplete.
    const std::string tail = "Content-Length: 3\r\n\r\nabc";
    // In the last two rows the long line is a chunk size with an extension: "3;" and CR LF take 4
    // bytes, so line_limit - 4 fillers make a line of just line_limit bytes and line_limit - 3
    // make one byte too many.
    struct {
        std::string bytes;
        bool complete;
    } cases[] = {
        {status + header_of(line_limit) + tail, true},
        {status + header_of(line_limit + 1) + tail, false},
        {status + header_of(line_limit * 20) + tail, false},
        {status_of(line_limit) + tail, true},
        {status_of(line_limit + 1) + tail, false},
        {status_of(line_limit * 20) + tail, false},
        {status + "Transfer-Encoding: chunked\r\n\r\n3;" + std::string(line_limit - 4, 'e') +
             "\r\nabc\r\n0\r\n\r\n",
         true},
        {status + "Transfer-Encoding: chunked\r\n\r\n3;" + std::string(line_limit - 3, 'e') +
             "\r\nabc\r\n0\r\n\r\n",
         false},
    };
    for (const auto &c : cases) {
        // The first size puts "more" into a feed of its own; line_limit puts cuts at multiples of
        // the bound itself.
        for (size_t piece : {c.bytes.size(), size_t(1), size_t(4096), line_limit}) {
            outcome o = read_all(c.bytes + "more", false, piece);
            EXPECT_EQ(o.complete, c.complete) << c.bytes.size() << " " << piece;
            // An overlong line must be reported as malformed, not merely leave the reply open.
            EXPECT_EQ(o.malformed, !c.complete) << c.bytes.size() << " " << piece;
            // The 4 is "more": left alone after a complete reply, taken as part of an unfinished
            // one.
            EXPECT_EQ(o.used, c.bytes.size() + (c.complete ? 0 : 4)) << c.bytes.size();
        }
    }
}

} // namespace
