// Every text of the client program, in one place.  All go to standard
// error; only the reply goes to standard output.
#pragma once

namespace client_msg
{

// The usage text prints this as the default, and the tests expect it for "-p 0" as well as for no
// -p.
inline constexpr int default_port = 3128;
inline constexpr const char *default_host = "localhost";

// Needs two arguments in this order: the program name for %s, then the default port as an int for
// the %d in the -p line.
inline constexpr const char *usage =
    "Usage: %s [-arsv] [-i IMS] [-h remote host] [-l local host] [-p port] [-m method] [-t count] "
    "[-I ping-interval] [-H 'strings'] [-T timeout] url\n"
    "Options:\n"
    "    -P file      PUT request.\n"
    "    -a           Do NOT include Accept: header.\n"
    "    -r           Force cache to reload URL.\n"
    "    -s           Silent.  Do not print data to stdout.\n"
    "    -v           Verbose. Print outgoing message to stderr.\n"
    "    -i IMS       If-Modified-Since time (in Epoch seconds).\n"
    "    -h host      Retrieve URL from cache on hostname.  Default is localhost.\n"
    "    -l host      Specify a local IP address to bind to.  Default is none.\n"
    "    -p port      Port number of cache.  Default is %d.\n"
    "    -m method    Request method, default is GET.\n"
    "    -t count     Trace count cache-hops\n"
    "    -g count     Ping mode, \"count\" iterations (0 to loop until interrupted).\n"
    "    -I interval  Ping interval in seconds (default 1 second).\n"
    "    -H 'string'  Extra headers to send. Use '\\n' for new lines.\n"
    "    -T timeout   Timeout value (seconds) for read/write operations.\n";

inline constexpr const char *manager_url = "cache_object://%s/%s";

// Request lines.
inline constexpr const char *request_line = "%s %s HTTP/1.0\r\n";
inline constexpr const char *pragma = "Pragma: no-cache\r\n";
// Takes an int, the size of the file sent as the body; the 11 bytes "upload body" give
// "Content-length: 11".
inline constexpr const char *content_length = "Content-length: %d\r\n";
inline constexpr const char *accept = "Accept: */*\r\n";
inline constexpr const char *if_modified_since = "If-Modified-Since: %s\r\n";
// A strftime pattern whose text fills if_modified_since. GMT is literal here, so the time has to
// be broken down as UTC: 86400 gives "Fri, 02 Jan 1970 00:00:00 GMT".
inline constexpr const char *date_format = "%a, %d %b %Y %H:%M:%S GMT";
inline constexpr const char *max_forwards = "Max-Forwards: %d\r\n";
inline constexpr const char *connection_keep_alive = "Connection: keep-alive\r\n";
// With -k the tests expect this line on ordinary ports and connection_keep_alive on port 80.
inline constexpr const char *proxy_keep_alive = "Proxy-Connection: keep-alive\r\n";
inline constexpr const char *end_of_headers = "\r\n";

inline constexpr const char *headers = "headers: '%s'\n";
inline constexpr const char *sigpipe_received = "SIGPIPE received.\n";
inline constexpr const char *cannot_set_pipe = "Cannot set PIPE signal.\n";
inline constexpr const char *cannot_open_file = "%s: can't open file (%s)\n";
// Has no line end because it goes inside another message: as the second %s of cannot_open_file it
// gives "((2) No such file or directory)".
inline constexpr const char *error_text = "(%d) %s";
inline constexpr const char *unknown_error = "(%d) Unknown";
inline constexpr const char *interrupted = "Interrupted.\n";
inline constexpr const char *socket = "client: socket";
inline constexpr const char *bind = "client: bind";
inline constexpr const char *cannot_bind = "client: ERROR: Cannot bind to %s: Host unknown.\n";
inline constexpr const char *host_unknown =
    "client: ERROR: Cannot connect to %s:%d: Host unknown.\n";
// Ends without a reason or line feed; the system's error text follows, as in ": Connection
// refused". host_unknown is a whole line by itself.
inline constexpr const char *cannot_connect = "client: ERROR: Cannot connect to %s:%d";
inline constexpr const char *write_failed = "client: ERROR: write";
inline constexpr const char *short_write = "client: ERROR: Cannot send request?: %s\n";
inline constexpr const char *cannot_send_file = "client: ERROR: Cannot send file.\n";
// Milliseconds are padded to three digits, so 1 s and 5 ms reads 1.005 and not 1.5.
inline constexpr const char *ping_line =
    "%d-%02d-%02d %02d:%02d:%02d [%d]: %ld.%03ld secs, %f KB/s\n";
// An int count, then three pairs of longs, each pair being seconds and milliseconds.
inline constexpr const char *ping_summary =
    "%d requests, round-trip (secs) min/avg/max = %ld.%03ld/%ld.%03ld/%ld.%03ld\n";
// What does not fit the 8192-byte buffers.
inline constexpr const char *url_too_long = "client: ERROR: URL longer than %d bytes.\n";
// The tests expect 8191 here, one less than the buffer size.
inline constexpr const char *headers_too_long =
    "client: ERROR: extra headers longer than %d bytes.\n";
inline constexpr const char *request_too_long = "client: ERROR: request longer than %d bytes.\n";

} // namespace client_msg
