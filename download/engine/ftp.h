// A small FTP client over raw Winsock sockets: a session on a location's
// control connection, commands and their replies, a file's size and time, a
// passive data connection at an offset, the abort of a running transfer.
//
// Every operation returns 0 or a socket on success and one of the FtpError
// codes below on failure.  The waits test the calling stdThread's cancel
// request every second.  A session belongs to one thread at a time.  Win32.
#pragma once

#include "vdServerConfig.h"

#include <cstdint>
#include <initializer_list>
#include <string>

enum FtpError : int {
    kFtpBadResponse = -1,
    kFtpIoError = -2,
    kFtpTimeout = -3,
    kFtpBadAddress = -4,
    kFtpBadHostName = -5,
    kFtpNoConnect = -6,
    kFtpLocalIo = -7,
    kFtpPassive = -8,
    kFtpNoData = -9,
    kFtpNotFound = -10,
    kFtpAuthorization = -11,
    kFtpSend = -12,
    kFtpRead = -13,
    kFtpCanceled = -14,
};

// The password of an anonymous login unless the engine is given another.
extern const char kFtpAnonymousPassword[];

// One FTP session of a location.
struct FtpSession {
    char host[kAddressSize] = {}; // dotted address; names are not resolved here
    int port = -1;                // below 0: 21
    char login[kHostSize] = {};   // empty: "anonymous"
    char password[kHostSize] = {};
    int control = -1; // control socket, -1 or 0 when none
    char directory[2 * kPathSize] = {};
};

// The text of an FtpError code; "Unknown download error" for anything else.
const char *ftpErrorName(int code);

// Opens the session's control connection and logs in (the anonymous
// password is used when the session has none).  The control socket or an
// error; every socket made on the way is closed on failure.
int ftpOpen(FtpSession &session, const char *anonymousPassword);
// Reads one reply (all lines of a multi-line one); lastLine gets its last
// line.  0 on a positive reply.
int ftpCheckResponse(int socket, std::string *lastLine);
// Sends the words separated by blanks and ended by CR LF, then reads the reply.
int ftpCommand(int socket, std::initializer_list<const char *> words);
int ftpRespCommand(int socket, std::string &lastLine, std::initializer_list<const char *> words);
// CWD directory, SIZE and MDTM of name.  time stays 0 when the MDTM reply
// does not read; a SIZE reply that is not a number below 4 GiB fails.
int ftpGetFileInfo(FtpSession &session, const char *directory, const char *name, uint32_t &size,
                   int64_t &time, std::string &errorText);
// PASV, REST (offset above 0) and RETR path on the control connection to
// host: the connected data socket or an error.  A passive reply naming
// another host than host is refused.
int ftpGetFileDesc(int control, const char *host, const std::string &path, uint32_t offset);
// RETR of the session directory's name from offset: the data socket or an error.
int ftpStartDataTransfer(FtpSession &session, uint32_t offset, const char *name,
                         std::string &errorText);
// The first half of ending a running RETR: the telnet interrupt as urgent
// data and ABOR, then at most 10 seconds for the control or the data socket
// to become readable.  true when one did.
bool ftpAbort(int control, int data);
// The second half: closes the data socket (-1 afterwards) and reads the
// replies of the aborted transfer.
void ftpAbortDone(int control, int &data);
// QUIT and close; the control socket becomes -1.  0.
int ftpCloseSession(FtpSession &session);
// NOOP on the control connection: true when it answers.
bool ftpCheckSession(FtpSession &session);
// Closes a raw socket when it is one.
void ftpCloseSocket(int &socket);
