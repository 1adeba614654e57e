// hwexchange: the telephone exchange as a program.
//
//   hwexchange pcs=SOCKET [plan=us|425] [pace=fast|real] [block=N] [seed=N]
//              [limit=MS] [record=DIR] [log=FILE]
//              [farend=NUMBER:SOCKET[:CALLEE]] ... [line=NUMBER:loss=..,noise=..,delay=..,echo=..]
//              ... [trunk=NUMBER:law=mu|a,down=..,up=..,offset=..,coding=..,hybrid=..,loop=..]
//              ...
//
// PCs connect to the PC socket and name their numbers; each far end gets
// its own socket.  The event log goes to standard error (and FILE).  Runs
// until SIGINT or SIGTERM.
#include "hw/exchange.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

// Turns the command line into a configured exchange and runs it until a signal arrives. All
// arguments are read first, with far ends, lines and trunks gathered in lists, because the
// exchange is constructed from the finished options and only then takes the rest. After that come
// the log file, the PC socket, the far ends, the trunks, the signal handlers, the line settings
// and the run itself. The exit status is 2 for bad arguments or a refused trunk, 1 when the log
// file, PC socket or a far end fails, and 0 after a normal stop.
const char usage[] =
    "usage: hwexchange pcs=SOCKET [plan=us|425] [pace=fast|real] [block=N] [seed=N] [limit=MS]\n"
    "                  [record=DIR] [log=FILE] [farend=NUMBER:SOCKET[:CALLEE]] ...\n"
    "                  [line=NUMBER:loss=DB,noise=DBM0,delay=MS,echo=DB] ...\n"
    "                  [trunk=NUMBER:law=mu|a[,down=S+S..][,up=S+S..][,offset=K][,coding=0|1]\n"
    "                                [,hybrid=DB/MS][,loop=flat|long1|long2]] ...\n";

volatile bool stop = false;
FILE *log_file = nullptr;

// Does no more than set the flag that main hands to run, since very little else is allowed inside
// a signal handler.
void on_signal(int)
{
    stop = true;
}

void log_line(const std::string &line)
{
    std::fprintf(stderr, "exchange: %s\n", line.c_str());
    if (log_file) {
        std::fprintf(log_file, "%s\n", line.c_str());
        // Flushed line by line, so the file is current while the exchange runs and complete up to
        // the last event if the process is killed.
        std::fflush(log_file);
    }
}

bool whole_number(const std::string &s, long &v)
{
    char *end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    // The end pointer must have reached the terminator, so "12x" fails. The empty string needs its
    // own test, because strtol stops at once there and the pointer already stands on the
    // terminator.
    return !s.empty() && *end == '\0';
}

} // namespace

int main(int argc, char **argv)
{
    hw::ExchangeOptions o;
    std::string pcs, log_path;
    struct FarEnd {
        std::string number, socket, callee;
    };
    std::vector<FarEnd> farends;
    std::vector<std::pair<std::string, hw::LineSettings>> lines;
    std::vector<std::pair<std::string, hw::TrunkSettings>> trunks;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
        // Filled by whole_number, which && calls only when the key matches; the range tests that
        // follow it therefore see the parsed number.
        long n = 0;
        bool ok = eq != std::string::npos;
        // A known key with a bad value, such as plan=uk or block=4, matches no branch and ends in
        // the last else, just like an unknown key.
        if (key == "pcs")
            pcs = value;
        else if (key == "plan" && (value == "us" || value == "425"))
            o.plan = value;
        else if (key == "pace" && (value == "fast" || value == "real"))
            o.real_pace = value == "real";
        else if (key == "block" && whole_number(value, n) && n >= 8 && n <= hw::kMaxRecordCount)
            o.block = int(n);
        else if (key == "seed" && whole_number(value, n))
            o.seed = uint32_t(n);
        else if (key == "limit" && whole_number(value, n) && n > 0)
            o.silence_limit_ms = int(n);
        else if (key == "record")
            o.record_dir = value;
        else if (key == "log")
            log_path = value;
        else if (key == "farend") {
            size_t c1 = value.find(':');
            // The search for the second colon starts after the first. For 123:/tmp/s:555, c1 is 3
            // and c2 is 10, which gives the number 123, the socket /tmp/s and the callee 555.
            // Without a second colon the socket is the rest of the value and the callee stays
            // empty.
            size_t c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
            ok = c1 != std::string::npos && c1 > 0;
            if (ok)
                farends.push_back({value.substr(0, c1),
                                   value.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1),
                                   c2 == std::string::npos ? "" : value.substr(c2 + 1)});
        } else if (key == "line") {
            size_t c = value.find(':');
            hw::LineSettings s;
            std::string error;
            ok = c != std::string::npos && hw::parse_line_settings(value.substr(c + 1), s, error);
            if (!ok)
                std::fprintf(stderr, "hwexchange: %s\n", error.c_str());
            else
                lines.emplace_back(value.substr(0, c), s);
        } else if (key == "trunk") {
            size_t c = value.find(':');
            hw::TrunkSettings s;
            // Set beforehand so that a missing colon or number, which never reaches the parser,
            // still has a message to print.
            std::string error = "trunk=NUMBER:ITEMS";
            ok = c != std::string::npos && c > 0 &&
                 hw::parse_trunk_settings(value.substr(c + 1), s, error);
            // Returns at once with the trunk's own message, where a bad line= goes on to the check
            // below and prints the usage text too.
            if (!ok) {
                std::fprintf(stderr, "hwexchange: %s\n", error.c_str());
                return 2;
            }
            trunks.emplace_back(value.substr(0, c), s);
        } else
            ok = false;
        // Also refuses an empty value, so log= or record= is an error and not a way to switch the
        // option off.
        if (!ok || value.empty()) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (pcs.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!log_path.empty() && !(log_file = std::fopen(log_path.c_str(), "w"))) {
        std::perror(log_path.c_str());
        return 1;
    }
    hw::Exchange ex(o);
    // Set before the sockets are opened, so that events logged during the setup reach the log too.
    ex.on_log(log_line);
    std::string error;
    if (!ex.listen_for_pcs(pcs, error)) {
        std::fprintf(stderr, "hwexchange: %s\n", error.c_str());
        return 1;
    }
    for (const FarEnd &f : farends)
        if (!ex.add_farend(f.number, f.socket, f.callee, error)) {
            std::fprintf(stderr, "hwexchange: %s\n", error.c_str());
            return 1;
        }
    // The text of each trunk was already accepted during parsing; the exchange can still refuse to
    // set it, and that counts as a usage error with status 2.
    for (const auto &t : trunks)
        if (!ex.set_trunk(t.first, t.second, error)) {
            std::fprintf(stderr, "hwexchange: %s\n", error.c_str());
            return 2;
        }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Writing to a socket whose other end has closed would otherwise end the whole process;
    // ignored, the write just fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Settings of a PC's line apply once it connects.
    for (auto &l : lines)
        ex.set_line(l.first, l.second);
    // Blocks here until a handler sets stop; the log file is closed only afterwards, since
    // log_line may write to it until then.
    ex.run(stop);
    if (log_file)
        std::fclose(log_file);
    return 0;
}
