// Base64 and the proxy line, location URLs, server paths and the names that
// may become files of the download directory.
#include "engine/vdText.h"

#include <gtest/gtest.h>

namespace
{

TEST(Text, Base64AndProxyLine)
{
    // RFC 4648's test vectors of the RFC 2045 alphabet.
    const char *cases[][2] = {{"", ""},
                              {"f", "Zg=="},
                              {"fo", "Zm8="},
                              {"foo", "Zm9v"},
                              {"foob", "Zm9vYg=="},
                              {"fooba", "Zm9vYmE="},
                              {"foobar", "Zm9vYmFy"},
                              {"\xff\xfe\x80", "//6A"}};
    for (auto &c : cases)
        EXPECT_EQ(Base64Encode(c[0]), c[1]) << c[0];
    EXPECT_EQ(ProxyAuthorizationLine("Aladdin", "open sesame"),
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n");
    EXPECT_EQ(ProxyAuthorizationLine("user", ""), "Proxy-Authorization: Basic dXNlcjo=\r\n");
}

TEST(Text, LocationUrls)
{
    struct Case {
        const char *url;
        bool source; // as the user lists it, else as the configuration does
        int protocol;
        const char *host, *path;
    } cases[] = {
        {"http://mirror.example.org/pub/merovia", false, kProtoHttp, "mirror.example.org",
         "/pub/merovia"},
        {"ftp://ftp.example.org/a/b", false, kProtoFtp, "ftp.example.org", "/a/b"},
        {"ftp://ftp.example.org", false, kProtoFtp, "ftp.example.org", ""},
        {"mirror.example.org/x", false, kProtoUnknown, "mirror.example.org", "/x"},
        {"ftp://ftp.example.org/pub/merovia", true, kProtoFtp, "ftp.example.org", "/pub/merovia"},
        {"mirror.example.org", true, kProtoUnknown, "mirror.example.org", "/"},
        {"http://127.0.0.2", true, kProtoHttp, "127.0.0.2", "/"},
        {"https://secure.example.org/p", true, kProtoUnknown, "secure.example.org", "/p"},
        {" see http://h/p", true, kProtoHttp, " see h", "/p"},
    };
    for (const Case &c : cases) {
        vdUrlParts parts = c.source ? SplitSourceUrl(c.url) : SplitConfigUrl(c.url);
        EXPECT_EQ(parts.protocol, c.protocol) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
}

TEST(Text, ServerPathsAndPlainNames)
{
    std::string directory, name;
    SplitServerPath("/RedHat/base/hdlist", directory, name);
    EXPECT_EQ(directory, "/RedHat/base/");
    EXPECT_EQ(name, "hdlist");
    SplitServerPath("md5sums", directory, name);
    EXPECT_EQ(directory, "/");
    EXPECT_EQ(name, "md5sums");

    const char *plain[] = {"hdlist", "comps.gz", "merovia.img1", ".info", "a..b", "x_.0"};
    for (const char *n : plain)
        EXPECT_TRUE(IsPlainFileName(n)) << n;
    const char *refused[] = {"",    ".",         "..",        "..\\evil", "c:evil",
                             "a/b", "two words", "tab\there", "line\n",   "\x7f"};
    for (const char *n : refused)
        EXPECT_FALSE(IsPlainFileName(n)) << n;

    EXPECT_TRUE(IsMd5Text("0123456789abcdef0123456789ABCDEF"));
    EXPECT_FALSE(IsMd5Text("0123456789abcdef0123456789ABCDE"));
    EXPECT_FALSE(IsMd5Text("0123456789abcdef0123456789ABCDEg"));

    char field[4];
    EXPECT_TRUE(CopyField(field, "abc"));
    EXPECT_STREQ(field, "abc");
    EXPECT_FALSE(CopyField(field, "abcd"));
    EXPECT_STREQ(field, "");
}

} // namespace
