// Text helpers of the engine that need no Windows: Base64 for the proxy's
// Basic authorization, the splitting of location URLs and server file paths,
// and the checks that keep server-given names inside the download directory.
//
// Used by the engine object and the API layer on any thread; plain C++.
#pragma once

#include <cstddef>
#include <string>

// Location protocols.
enum vdProtocol : int { kProtoUnknown = 0, kProtoHttp = 1, kProtoFtp = 2 };

// RFC 2045 Base64 with "=" padding, no line breaks.
std::string Base64Encode(const std::string &bytes);

// The proxy's authorization header line for a user and password:
// "Proxy-Authorization: Basic <base64 of user:password>\r\n".
std::string ProxyAuthorizationLine(const std::string &user, const std::string &password);

// A location as the server configuration writes it ("http://host/path",
// "ftp://host/path"): the scheme gives the protocol (0 without one, the text
// then taken as it stands), the host runs to the first "/", the path is the
// rest (empty when there is none).
struct vdUrlParts {
    int protocol = kProtoUnknown;
    std::string host;
    std::string path;
};
vdUrlParts SplitConfigUrl(const std::string &url);

// A location as the user lists it: the first "http://" (else "ftp://") is
// removed wherever it stands and gives the protocol; a remaining "://" and
// what precedes it are dropped; the path is "/" when there is none.
vdUrlParts SplitSourceUrl(const std::string &url);

// A server file path split at its last "/": directory with the "/" ("/"
// when there is none) and name.
void SplitServerPath(const std::string &path, std::string &directory, std::string &name);

// True for a name that may become a file of the download directory: not
// empty, not "." or "..", no "\", "/", ":", control character or blank.
bool IsPlainFileName(const std::string &name);

// True for 32 hexadecimal digits (either case).
bool IsMd5Text(const std::string &text);

// Copies text with its terminating zero into a field of size bytes; false
// (and the field emptied) when it does not fit.
bool CopyField(char *field, size_t size, const std::string &text);
template <size_t N> bool CopyField(char (&field)[N], const std::string &text)
{
    return CopyField(field, N, text);
}
