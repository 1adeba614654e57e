// The texts of the HTTP/1.0 client: requests as the engine sends them, and
// the reading of a reply's header block (status line, header values, the
// connection rule, lengths and ranges).
//
// Used by the HTTP transfer threads (http_core.cpp); plain C++, bounded
// buffers only where the wire format is kept.
#pragma once

#include <cstdint>
#include <string>

// "HEAD <base><directory><name> HTTP/1.0" with Host, the no-cache pragma,
// "Connection: Keep-Alive" and the proxy's authorization line (or "").
std::string HeadRequest(const std::string &base, const std::string &directory,
                        const std::string &name, const std::string &host,
                        const std::string &proxyAuthLine);

// "GET <url> HTTP/1.0" with Host, the range header (or ""), Keep-Alive, the
// proxy's authorization line and, when forceThrough is set, the pragma.
std::string GetRequest(const std::string &url, const std::string &host, const std::string &range,
                       const std::string &proxyAuthLine, bool forceThrough);

// The image-header GET: bytes 32769-34816 of the image.
std::string ImageHeaderRequest(const std::string &url, const std::string &host,
                               const std::string &proxyAuthLine, bool forceThrough);
constexpr uint32_t kImageHeaderFirst = 32769;
constexpr uint32_t kImageHeaderLast = 34816;
constexpr uint32_t kImageHeaderSize = 2048;

// "Range: bytes=<first>-<last>\r\n".
std::string RangeHeader(uint32_t first, uint32_t last);

// The largest HEAD reply block read, and the buffers of two header values.
constexpr size_t kHeadBlockSize = 1023;
constexpr size_t kLengthValueSize = 16;
constexpr size_t kDateValueSize = 256;

// The value of a header (name without ":"): the first line of the block
// that starts with the name and ":" (any case), its text after blanks up to
// "\r\n".  False when missing or when the value with its zero does not fit
// into size bytes.
bool HeaderValue(const std::string &block, const char *name, size_t size, std::string &value);

// "HTTP/%d.%d %d ": false unless three numbers read.
bool StatusLine(const std::string &block, int &major, int &minor, int &code);

// The server closes the connection after this reply: no "Connection:" or
// "Proxy-Connection:" header at all, or one that says "close".
bool ConnectionMustClose(const std::string &block);

// A Content-Length: decimal digits only, at most 4 GiB - 1.
bool ContentLength(const std::string &value, uint32_t &length);

// "bytes <first>-<last>/<total>": false when it does not read.
bool ContentRange(const std::string &value, uint32_t &first, uint32_t &last, uint32_t &total);
