// client run as a program: the exact request bytes a server receives, the
// reply through squid in front of nginx, ping mode, and its errors.
#include "http_peers.h"
#include "run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Gives no length, so on these connections the reply ends only when the server closes.
const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nrecorded\n";

// Runs the built program with "client" as its argument zero, whatever the path in CLIENT_PROGRAM,
// because the expected usage text and file error begin with that name.
run_result client(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"client"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {CLIENT_PROGRAM, {}, "", false});
}

// Gives each test a directory of its own. The process id and the test name are both in the path,
// so test processes running side by side do not share files; anything left there under the same
// name is removed first.
class client_test : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("client-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(client_test, requests_as_the_server_receives_them)
{
    recording_server server(reply);
    const std::string port = std::to_string(server.port());
    const std::string url = "http://example.org/a";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a client reads the file.
    std::ofstream(dir_ / "upload") << "upload body";
    const std::string upload = (dir_ / "upload").string();
    // Requests are compared byte for byte, which fixes the order of the headers as well as their
    // text. In the -H case the argument holds a backslash and an n, not a line feed, and the
    // client has to send CR LF for it. -P alone adds the body but leaves the method GET; only -m
    // PUT changes it.
    struct {
        std::vector<std::string> args;
        std::string request;
    } cases[] = {
        {{url}, "GET " + url + " HTTP/1.0\r\nAccept: */*\r\n\r\n"},
        {{"-r", "-a", "-i", "86400", url},
         "GET " + url +
             " HTTP/1.0\r\nPragma: no-cache\r\nIf-Modified-Since: Fri, 02 Jan 1970 00:00:00 "
             "GMT\r\n\r\n"},
        {{"-t", "3", url}, "TRACE " + url + " HTTP/1.0\r\nAccept: */*\r\nMax-Forwards: 3\r\n\r\n"},
        {{"-k", url},
         "GET " + url + " HTTP/1.0\r\nAccept: */*\r\nProxy-Connection: keep-alive\r\n\r\n"},
        {{"-H", "X-A: 1\\nX-B: 2\\n", url},
         "GET " + url + " HTTP/1.0\r\nAccept: */*\r\nX-A: 1\r\nX-B: 2\r\n\r\n"},
        {{"-P", upload, url},
         "GET " + url + " HTTP/1.0\r\nContent-length: 11\r\nAccept: */*\r\n\r\nupload body"},
        {{"-m", "PUT", "-P", upload, url},
         "PUT " + url + " HTTP/1.0\r\nContent-length: 11\r\nAccept: */*\r\n\r\nupload body"},
        {{"mgr:info"}, "GET cache_object://127.0.0.1/info HTTP/1.0\r\nAccept: */*\r\n\r\n"},
    };
    size_t seen = 0;
    for (const auto &c : cases) {
        std::vector<std::string> args{"-h", "127.0.0.1", "-p", port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        run_result r = client(args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, reply) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        // One server serves all the cases, so the expected count grows with each run. Waiting for
        // it makes sure that back() is this case's request and not the one before.
        ASSERT_TRUE(server.wait_for(++seen, std::chrono::seconds(5)));
        EXPECT_EQ(server.requests().back().bytes, c.request) << c.args[0];
    }

    run_result r = client({"-v", "-l", "127.0.0.3", "-h", "127.0.0.1", "-p", port, url});
    EXPECT_EQ(r.err, "headers: 'GET " + url + " HTTP/1.0\r\nAccept: */*\r\n\r\n'\n");
    ASSERT_TRUE(server.wait_for(++seen, std::chrono::seconds(5)));
    EXPECT_EQ(server.requests().back().peer, "127.0.0.3");
}

// Where nothing else answers: the default port, port 0 and port 80 on
// another loopback address, names that resolve to nothing.
TEST_F(client_test, default_port_and_unknown_hosts_in_a_network_of_its_own)
{
    const std::string url = "http://example.org/";
    // port is where the request has to arrive, not what was asked for: "-p 0" must fall back to
    // 3128. With -k, port 80 must get Connection where other ports get Proxy-Connection.
    struct {
        std::vector<std::string> args;
        std::string port;
        std::string request;
    } cases[] = {
        {{url}, "3128", "GET " + url + " HTTP/1.0\r\nAccept: */*\r\n\r\n"},
        {{"-p", "0", url}, "3128", "GET " + url + " HTTP/1.0\r\nAccept: */*\r\n\r\n"},
        {{"-k", "-h", "127.0.0.2", "-p", "80", url},
         "80",
         "GET " + url + " HTTP/1.0\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n"},
    };
    for (const auto &c : cases) {
        std::string record = (dir_ / "request").string();
        // What stands before "--" is for netns_run, the rest is the client's command line. The
        // client's output is compared with reply below, so the server inside netns_run has to
        // answer with that same text.
        std::vector<std::string> argv{"netns_run", "--record", c.port,
                                      record,      "--",       CLIENT_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        run_result r = run(argv, {NETNS_RUN, {}, "", false});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, reply);
        // Binary mode keeps each CR LF as it was received.
        std::ifstream in(record, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.request);
    }
    // The .invalid domain is reserved and never resolves. The message must still name port 3128,
    // though no -p was given.
    run_result r = run({"netns_run", "--", CLIENT_PROGRAM, "-h", "no-such-host.invalid", url},
                       {NETNS_RUN, {}, "", false});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "client: ERROR: Cannot connect to no-such-host.invalid:3128: Host unknown.\n");
}

TEST_F(client_test, through_squid_to_nginx)
{
    fs::path www = dir_ / "www";
    fs::create_directories(www);
    std::string body(300000, '\0');
    // A fixed seed gives the same body on each run. Random letters make a lost, repeated or
    // swapped piece show in the comparison, which a uniform fill would hide, and 300000 bytes take
    // more than 36 buffers of 8192.
    std::mt19937 rng(7);
    for (char &c : body)
        c = char('a' + rng() % 26);
    std::ofstream(www / "page.txt", std::ios::binary) << body;
    nginx_origin origin(dir_ / "nginx", www);
    squid_proxy squid(dir_ / "squid");
    const std::string port = std::to_string(squid.port());
    const std::string url = "http://127.0.0.1:" + std::to_string(origin.port()) + "/page.txt";
    // args is a copy, so the options naming the proxy can be put in front of it without touching
    // the caller's list.
    auto through = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-h", "127.0.0.1", "-p", port});
        return client(args);
    };

    run_result r = through({url});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.out.substr(0, 200);
    // The first empty line ends the head; the body starts four bytes later, after CR LF CR LF.
    size_t end = r.out.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(r.out.substr(end + 4), body);

    auto modified = fs::last_write_time(www / "page.txt");
    // The file clock may count from another epoch than the system clock, so the file's age is
    // taken on its own clock and applied to system time. A file written 2 s ago gives the current
    // Unix time minus 2.
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(
            modified.time_since_epoch() - fs::file_time_type::clock::now().time_since_epoch() +
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The extra minute covers the rounding to whole seconds and puts the date after the change, so
    // the answer has to be 304.
    r = through({"-i", std::to_string(seconds + 60), url});
    EXPECT_EQ(r.out.rfind("HTTP/1.1 304 Not Modified\r\n", 0), 0u) << r.out.substr(0, 200);

    // squid answers a trace with no hops left itself, with the request.
    r = through({"-t", "0", url});
    EXPECT_NE(r.out.find("Content-Type: message/http"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\n\r\nTRACE "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Max-Forwards: 0\r\n"), std::string::npos) << r.out;

    r = through({"mgr:info"});
    EXPECT_NE(r.out.find("Squid Object Cache"), std::string::npos) << r.out.substr(0, 400);

    r = through({"-s", url});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    // squid keeps the connection; the client ends it after the body.
    r = through({"-k", url});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Connection: keep-alive\r\n"), std::string::npos) << r.out.substr(0, 400);
    end = r.out.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // The body must match exactly here too, so the client may neither stop early nor take bytes
    // beyond the reply on the kept connection.
    EXPECT_EQ(r.out.substr(end + 4), body);
}

TEST_F(client_test, a_reply_that_stops_midway_leaves_what_arrived)
{
    // The head promises 900000 bytes and half of them come before the stream ends. The client is
    // expected to pass on what it got and still exit with 0.
    std::string half =
        "HTTP/1.0 200 OK\r\nContent-Length: 900000\r\n\r\n" + std::string(450000, 'x');
    recording_server server(half);
    run_result r = client({"-h", "127.0.0.1", "-p", std::to_string(server.port()), "http://x/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, half);
}

// A server that keeps the connection open: the reply ends where its head
// says, and the client closes the connection then.
TEST_F(client_test, a_kept_connection_ends_with_its_reply)
{
    // Each reply marks its end in another way: by length, by chunks (4 + 5 = 9 bytes, the second
    // with an extension), by a 304 or a HEAD that has no body despite its length, and by a length
    // of 3 * 8192 + 5 = 24581 that cannot fit one buffer. The output must be the reply as sent,
    // chunk lines included.
    struct {
        const char *method;
        std::string reply;
    } cases[] = {
        {"GET", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\nConnection: keep-alive\r\n\r\nrecorded\n"},
        {"GET", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nreco\r\n5;x=1\r\nrded\n"
                "\r\n0\r\n\r\n"},
        {"GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n"},
        {"GET", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(3 * 8192 + 5) + "\r\n\r\n" +
                    std::string(3 * 8192 + 5, 'b')},
        {"HEAD", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n"},
    };
    for (const auto &c : cases) {
        recording_server server(c.reply, 0, "127.0.0.1", true);
        run_result r = client({"-k", "-m", c.method, "-h", "127.0.0.1", "-p",
                               std::to_string(server.port()), "http://x/"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.reply);
        ASSERT_TRUE(server.wait_for(1, std::chrono::seconds(30)));
        // The server leaves the connection open, so a client that missed the end of the reply
        // would wait instead of closing.
        EXPECT_TRUE(server.requests().back().client_closed) << c.reply.substr(0, 40);
    }
}

TEST_F(client_test, ping_rounds_and_their_summary)
{
    recording_server server(reply);
    const std::string port = std::to_string(server.port());
    run_result r = client({"-g", "3", "-I", "0.3", "-h", "127.0.0.1", "-p", port, "http://x/"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Each line read back and printed again in the same format.
    std::istringstream lines(r.err);
    std::string text;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(std::getline(lines, text)) << r.err;
        int y, mo, d, h, mi, sec, n;
        long secs, ms;
        double rate;
        // All ten fields must be read before they are used, hence the assertion. Printing them
        // again catches lost padding: ".5" would be read as 5 ms and come back as ".005".
        ASSERT_EQ(std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d [%d]: %ld.%ld secs, %lf KB/s", &y,
                              &mo, &d, &h, &mi, &sec, &n, &secs, &ms, &rate),
                  10)
            << text;
        char again[200];
        std::snprintf(again, sizeof again,
                      "%d-%02d-%02d %02d:%02d:%02d [%d]: %ld.%03ld secs, %f KB/s", y, mo, d, h, mi,
                      sec, n, secs, ms, rate);
        EXPECT_EQ(text, again);
        EXPECT_EQ(n, round);
    }
    ASSERT_TRUE(std::getline(lines, text));
    // Seconds and milliseconds for the minimum, the average and the maximum, in that order.
    long v[6];
    ASSERT_EQ(std::sscanf(text.c_str(),
                          "3 requests, round-trip (secs) min/avg/max = %ld.%ld/%ld.%ld/%ld.%ld",
                          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
              6)
        << text;
    char again[200];
    std::snprintf(again, sizeof again,
                  "3 requests, round-trip (secs) min/avg/max = %ld.%03ld/%ld.%03ld/%ld.%03ld", v[0],
                  v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(text, again);
    // The summary has to be the last line.
    EXPECT_FALSE(std::getline(lines, text));
    std::vector<recorded_request> got = server.requests();
    ASSERT_EQ(got.size(), 3u);
    // The rounds are 0.3 s apart; the server's accepts can lag on a loaded
    // machine, so the check is only that the client waited between them.
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i].accepted - got[i - 1].accepted, std::chrono::milliseconds(200));
}

TEST_F(client_test, ping_without_end_stops_at_an_interrupt)
{
    recording_server server(reply);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    // The client is started by hand here because the test needs its process id to interrupt it
    // while it is running.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 1); // ping mode prints no reply
        dup2(err[1], 2);
        close(err[0]);
        execl(CLIENT_PROGRAM, "client", "-g", "0", "-h", "127.0.0.1", "-p",
              std::to_string(server.port()).c_str(), "http://x/", nullptr);
        // Reached only if execl fails. _exit leaves without running the test program's own exit
        // handlers in the child, and 127 then fails the status check below.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read loop below would never see the
    // end of the pipe.
    close(err[1]);
    std::string text;
    char piece[512];
    // Waits for a whole timing line before interrupting, so that at least one round is complete. A
    // silent client fails the test after 10 seconds instead of hanging it.
    while (text.find('\n') == std::string::npos) {
        pollfd p{err[0], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0) << "no timing line";
        ssize_t n = read(err[0], piece, sizeof piece);
        ASSERT_GT(n, 0);
        text.append(piece, size_t(n));
    }
    kill(pid, SIGINT);
    ssize_t n;
    // Reads until the client has closed its end, and only then waits for it, so the client cannot
    // block on a full pipe.
    while ((n = read(err[0], piece, sizeof piece)) > 0)
        text.append(piece, size_t(n));
    close(err[0]);
    int status;
    waitpid(pid, &status, 0);
    // The client has to catch SIGINT and leave by itself; death by the signal would fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("Interrupted.\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" requests, round-trip (secs) min/avg/max = "), std::string::npos) << text;
}

TEST_F(client_test, errors_and_usage)
{
    // The port has no listener, so the connection is refused at once.
    run_result r = client({"-h", "127.0.0.1", "-p", std::to_string(free_port()), "http://x/"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("client: ERROR: Cannot connect to 127.0.0.1:", 0), 0u);
    EXPECT_NE(r.err.find(": Connection refused\n"), std::string::npos) << r.err;

    r = client({"-P", (dir_ / "missing").string(), "http://x/"});
    // An exit status keeps only its low eight bits, so -1 is seen as 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "client: can't open file ((2) No such file or directory)\n");

    run_result help = client({});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err.rfind("Usage: client [-arsv] [-i IMS] [-h remote host]", 0), 0u);
    EXPECT_NE(help.err.find("    -p port      Port number of cache.  Default is 3128.\n"),
              std::string::npos);
    // Every one of these must give exactly the text and status of a call without arguments. An
    // interval of 0.0001 is refused although it is above zero, and an option after the URL is
    // refused too.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-x"},
                                                 {"-T", "5", "http://x/"},
                                                 {"-I", "0", "http://x/"},
                                                 {"-I", "0.0001", "http://x/"},
                                                 {"-I", "soon", "http://x/"},
                                                 {"-Z", "http://x/"},
                                                 {"http://x/", "-s"}}) {
        r = client(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, help.err) << args[0];
    }

    // What does not fit the 8192-byte buffers.
    const std::string long_url = "http://x/" + std::string(9000, 'u');
    // Fits by itself at 7009 bytes, and so does the 2010-byte header used with it. Together they
    // exceed 8191, which reaches the check on the whole request rather than the two on its parts.
    const std::string medium_url = "http://x/" + std::string(7000, 'u');
    struct {
        std::vector<std::string> args;
        const char *err;
    } too_long[] = {
        {{long_url}, "client: ERROR: URL longer than 8191 bytes.\n"},
        {{"-H", std::string(9000, 'h'), "http://x/"},
         "client: ERROR: extra headers longer than 8191 bytes.\n"},
        {{"-H", "X-Long: " + std::string(2000, 'h') + "\\n", medium_url},
         "client: ERROR: request longer than 8191 bytes.\n"},
    };
    for (const auto &c : too_long) {
        // No server is named or started for these cases. The exact text expected means the length
        // has to be checked before a failed connection could be reported.
        r = client(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace
