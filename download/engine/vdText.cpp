/*
 * Converts the text the engine exchanges with servers and users: credentials into a header line,
 * addresses and paths into their pieces, and names into fixed-size fields after a check. The
 * functions keep no state and depend only on their arguments. Two splitters exist because
 * configured addresses are read strictly from their start, while listed ones may carry the scheme
 * anywhere. CopyField() comes last, and its result matters, since a text that does not fit leaves
 * the field empty.
 */
#include "vdText.h"

#include <cstring>

std::string Base64Encode(const std::string &bytes)
{
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the casts, bytes from 0x80 up could be negative and spoil the neighbouring bits.
        // "Man" becomes "TWFu".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "=": "M" becomes
    // "TQ==", "Ma" becomes "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// The receiver splits at the first colon, so a user name containing one would be read wrongly.
std::string ProxyAuthorizationLine(const std::string &user, const std::string &password)
{
    return "Proxy-Authorization: Basic " + Base64Encode(user + ":" + password) + "\r\n";
}

vdUrlParts SplitConfigUrl(const std::string &url)
{
    vdUrlParts parts;
    std::string rest = url;
    // The scheme counts only at the very start and in lower case.
    if (rest.compare(0, 7, "http://") == 0) {
        parts.protocol = kProtoHttp;
        rest.erase(0, 7);
    } else if (rest.compare(0, 6, "ftp://") == 0) {
        parts.protocol = kProtoFtp;
        rest.erase(0, 6);
    }
    size_t slash = rest.find('/');
    parts.host = rest.substr(0, slash);
    if (slash != std::string::npos)
        parts.path = rest.substr(slash);
    return parts;
}

vdUrlParts SplitSourceUrl(const std::string &url)
{
    vdUrlParts parts;
    std::string rest = url;
    size_t at;
    if ((at = rest.find("http://")) != std::string::npos) {
        rest.erase(at, 7);
        parts.protocol = kProtoHttp;
    } else if ((at = rest.find("ftp://")) != std::string::npos) {
        rest.erase(at, 6);
        parts.protocol = kProtoFtp;
    }
    if ((at = rest.find("://")) != std::string::npos)
        rest.erase(0, at + 3);
    size_t slash = rest.find('/');
    parts.host = rest.substr(0, slash);
    parts.path = slash == std::string::npos ? "/" : rest.substr(slash);
    return parts;
}

void SplitServerPath(const std::string &path, std::string &directory, std::string &name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        directory = "/";
        name = path;
    } else {
        // "/a/b.iso" gives "/a/" and "b.iso". A path ending in "/" gives an empty name, which
        // IsPlainFileName() refuses.
        directory = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

bool IsPlainFileName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Unsigned, so that bytes from 0x80 up are not taken for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == ' ' || c == '\\' || c == '/' || c == ':')
            return false;
    return true;
}

bool IsMd5Text(const std::string &text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

bool CopyField(char *field, size_t size, const std::string &text)
{
    if (size == 0)
        return false;
    // An embedded zero is refused because readers of the field would see a shorter text than the
    // one passed in.
    if (text.size() + 1 > size || text.find('\0') != std::string::npos) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}
