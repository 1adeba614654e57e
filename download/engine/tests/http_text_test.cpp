// Requests byte for byte, and the reading of reply header blocks.
#include "engine/httpText.h"

#include <gtest/gtest.h>

namespace
{

// Compares the text that the request builders return with complete expected requests, then feeds
// one reply head and many short texts to the status, header, length, range and connection readers.
// Nothing here opens a socket. The second case reuses its output variables from call to call, so a
// check on one of them belongs directly after the call that filled it.
TEST(HttpText, RequestsAsSent)
{
    EXPECT_EQ(HeadRequest("/pub/merovia", "/RedHat/base/", "hdlist", "127.0.0.2", ""),
              "HEAD /pub/merovia/RedHat/base/hdlist HTTP/1.0\r\nHost: 127.0.0.2\r\n"
              "Pragma: no-cache\r\nCache-Control: no-cache\r\nConnection: Keep-Alive\r\n\r\n");
    const std::string auth = "Proxy-Authorization: Basic dXNlcjo=\r\n";
    EXPECT_EQ(GetRequest("http://h/p/f", "h", RangeHeader(102400, 204799), auth, true),
              "GET http://h/p/f HTTP/1.0\r\nHost: h\r\nRange: bytes=102400-204799\r\n"
              "Connection: Keep-Alive\r\nProxy-Authorization: Basic dXNlcjo=\r\n"
              "Pragma: no-cache\r\nCache-Control: no-cache\r\n\r\n");
    EXPECT_EQ(GetRequest("/p/f", "h", "", "", false),
              "GET /p/f HTTP/1.0\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n");
    // Both ends of the range are included: 34816 - 32769 + 1 = 2048 bytes.
    EXPECT_EQ(ImageHeaderRequest("/p/merovia.img1", "h", "", false),
              "GET /p/merovia.img1 HTTP/1.0\r\nHost: h\r\nRange: bytes=32769-34816\r\n"
              "Connection: Keep-Alive\r\n\r\n");
}

TEST(HttpText, HeaderBlocks)
{
    const std::string block = "HTTP/1.1 206 Partial Content\r\n"
                              "Server: nginx\r\n"
                              "X-Content-Length: 7\r\n"
                              "content-length:   1234  \r\n"
                              "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
                              "Content-Range: bytes 100-1333/5000\r\n"
                              "Connection: keep-alive\r\n\r\n"
                              "Content-Length: 99\r\n";
    std::string value;
    ASSERT_TRUE(HeaderValue(block, "Content-Length", kLengthValueSize, value));
    EXPECT_EQ(value, "1234"); // not the X- header, not the body
    ASSERT_TRUE(HeaderValue(block, "Last-Modified", kDateValueSize, value));
    EXPECT_EQ(value, "Sun, 06 Nov 1994 08:49:37 GMT");
    // The date has 29 characters, and the limit counts a closing zero, so 29 is one too few.
    EXPECT_FALSE(HeaderValue(block, "Last-Modified", 29, value)); // does not fit
    EXPECT_FALSE(HeaderValue(block, "ETag", kDateValueSize, value));
    int major, minor, code;
    ASSERT_TRUE(StatusLine(block, major, minor, code));
    EXPECT_EQ(code, 206);
    EXPECT_FALSE(StatusLine("HTTP/1.0 OK\r\n", major, minor, code));
    EXPECT_FALSE(StatusLine("ICY 200 OK\r\n", major, minor, code));
    EXPECT_FALSE(ConnectionMustClose(block));
    // Without a connection header the answer is to close.
    EXPECT_TRUE(ConnectionMustClose("HTTP/1.0 200 OK\r\nServer: x\r\n\r\n"));
    EXPECT_TRUE(ConnectionMustClose("HTTP/1.0 200 OK\r\nConnection: Close\r\n\r\n"));
    EXPECT_TRUE(ConnectionMustClose("HTTP/1.0 200 OK\r\nProxy-Connection: close\r\n\r\n"));
    EXPECT_FALSE(ConnectionMustClose("HTTP/1.0 200 OK\r\nProxy-Connection: keep-alive\r\n\r\n"));

    // 4294967295 is the largest value a uint32_t holds; one more must be refused, not wrapped to
    // 0.
    struct Length {
        const char *text;
        bool ok;
        uint32_t value;
    } lengths[] = {{"0", true, 0},           {"4294967295", true, 4294967295u},
                   {"4294967296", false, 0}, {"12a", false, 0},
                   {"-1", false, 0},         {"", false, 0}};
    for (const Length &l : lengths) {
        uint32_t n = 0;
        EXPECT_EQ(ContentLength(l.text, n), l.ok) << l.text;
        // The number is compared only after a successful read.
        if (l.ok) {
            EXPECT_EQ(n, l.value) << l.text;
        }
    }
    uint32_t first, last, total;
    ASSERT_TRUE(ContentRange("bytes 100-1333/5000", first, last, total));
    EXPECT_EQ(first, 100u);
    EXPECT_EQ(last, 1333u);
    EXPECT_EQ(total, 5000u);
    EXPECT_FALSE(ContentRange("bytes 100-1333/*", first, last, total));
    // A range whose last byte lies before its first is refused.
    EXPECT_FALSE(ContentRange("bytes 200-100/5000", first, last, total));
}

} // namespace
