#include "httpText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{

const char kNoCache[] = "Pragma: no-cache\r\nCache-Control: no-cache\r\n";

bool equalNoCase(const std::string &a, size_t at, const char *b)
{
    for (size_t i = 0; b[i]; ++i)
        if (at + i >= a.size() || std::tolower(static_cast<unsigned char>(a[at + i])) !=
                                      std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool decimal32(const std::string &text, uint32_t &out)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xffffffffull)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

std::string HeadRequest(const std::string &base, const std::string &directory,
                        const std::string &name, const std::string &host,
                        const std::string &proxyAuthLine)
{
    return "HEAD " + base + directory + name + " HTTP/1.0\r\nHost: " + host + "\r\n" + kNoCache +
           "Connection: Keep-Alive\r\n" + proxyAuthLine + "\r\n";
}

std::string GetRequest(const std::string &url, const std::string &host, const std::string &range,
                       const std::string &proxyAuthLine, bool forceThrough)
{
    return "GET " + url + " HTTP/1.0\r\nHost: " + host + "\r\n" + range +
           "Connection: Keep-Alive\r\n" + proxyAuthLine + (forceThrough ? kNoCache : "") + "\r\n";
}

std::string ImageHeaderRequest(const std::string &url, const std::string &host,
                               const std::string &proxyAuthLine, bool forceThrough)
{
    char range[64];
    std::snprintf(range, sizeof range, "\r\nRange: bytes=%u-%u\r\n", kImageHeaderFirst,
                  kImageHeaderLast);
    return "GET " + url + " HTTP/1.0\r\nHost: " + host + range + "Connection: Keep-Alive\r\n" +
           proxyAuthLine + (forceThrough ? kNoCache : "") + "\r\n";
}

std::string RangeHeader(uint32_t first, uint32_t last)
{
    char text[64];
    std::snprintf(text, sizeof text, "Range: bytes=%lu-%lu\r\n", static_cast<unsigned long>(first),
                  static_cast<unsigned long>(last));
    return text;
}

bool HeaderValue(const std::string &block, const char *name, size_t size, std::string &value)
{
    const std::string end = block.substr(0, block.find("\r\n\r\n"));
    size_t line = end.find("\r\n");
    while (line != std::string::npos) {
        line += 2;
        size_t nameEnd = line;
        while (name[nameEnd - line])
            ++nameEnd;
        if (equalNoCase(end, line, name) && nameEnd < end.size() && end[nameEnd] == ':') {
            size_t start = nameEnd + 1;
            while (start < end.size() && (end[start] == ' ' || end[start] == '\t'))
                ++start;
            size_t stop = end.find("\r\n", start);
            value = end.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            return value.size() + 1 <= size;
        }
        line = end.find("\r\n", line);
    }
    return false;
}

bool StatusLine(const std::string &block, int &major, int &minor, int &code)
{
    char space = 0;
    return std::sscanf(block.c_str(), "HTTP/%d.%d %d%c", &major, &minor, &code, &space) == 4 &&
           (space == ' ' || space == '\r') && code >= 100 && code <= 999;
}

bool ConnectionMustClose(const std::string &block)
{
    std::string value;
    const bool connection = HeaderValue(block, "Connection", 64, value);
    std::string proxyValue;
    const bool proxy = HeaderValue(block, "Proxy-Connection", 64, proxyValue);
    if (!connection && !proxy)
        return true;
    auto closes = [](const std::string &v) { return v.size() == 5 && equalNoCase(v, 0, "close"); };
    return (connection && closes(value)) || (proxy && closes(proxyValue));
}

bool ContentLength(const std::string &value, uint32_t &length)
{
    return decimal32(value, length);
}

bool ContentRange(const std::string &value, uint32_t &first, uint32_t &last, uint32_t &total)
{
    if (!equalNoCase(value, 0, "bytes "))
        return false;
    const std::string rest = value.substr(6);
    size_t dash = rest.find('-');
    size_t slash = rest.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    return decimal32(rest.substr(0, dash), first) &&
           decimal32(rest.substr(dash + 1, slash - dash - 1), last) &&
           decimal32(rest.substr(slash + 1), total) && first <= last && last < total;
}
