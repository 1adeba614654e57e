#!/usr/bin/env python3
"""Servers on loopback for the engine's network tests.

    peers.py DIR PEER...

PEER is one of
    nginx:ADDR[,ADDR...]   nginx on port 80 of each address, a server of its own each:
                           it serves DIR/www-ADDR when that folder exists, else
                           DIR/www; ADDR@RATE limits that address to RATE (an nginx
                           rate such as 200k) a connection, and nginx-slow (10m) and
                           nginx-crawl (200k) limit every address without one; its
                           access log DIR/nginx_access.log has one line per request:
                           address "request" "range" status bytes-sent end-time
                           seconds-taken (times in seconds, to the millisecond)
    squid:ADDR:PORT        squid as a proxy with Basic authorization (user and
                           password from DIR/proxy_user, one a line)
    fault:ADDR:MODE        a server of our own on ADDR:80 serving DIR/www, that
                           misbehaves as MODE says (see FAULTS); it keeps the bytes
                           of every request in DIR/fault_ADDR.requests
    vsftpd:ADDR[,ADDR...]  vsftpd in the foreground on port 21 of each address,
                           anonymous and passive, serving DIR/www (DIR/www-ADDR when
                           it exists); ADDR@RATE limits that address to RATE (200k,
                           2m) a session; vsftpd-async the same with async_abor_enable;
                           every command and reply in DIR/vsftpd_ADDR.log
    ftpfault:ADDR:MODE     an FTP server of our own on ADDR:21 serving DIR/www, that
                           misbehaves as MODE says (see FTP_FAULTS); the commands it
                           got are in DIR/ftpfault_ADDR.commands

The servers are up when DIR/peers.ready appears (DIR/peers.failed holds the
reason when they could not start).  They stop, and DIR/peers.done appears,
when DIR/peers.stop appears, when DIR is removed or after LIFETIME seconds,
whichever is first.
Only the processes started here are stopped.
"""

import email.utils
import os
import pwd
import select
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "platform", "testing", "merovia"))
from file_events import FolderWatch  # noqa: E402

LIFETIME = 240

FAULTS = {
    "good": "serves like nginx (HEAD, GET, one range)",
    "short": "a GET reply cut off after half its body",
    "stall": "a GET reply that sends its header and then nothing",
    "length": "a GET's Content-Length one byte more than asked",
    "date": "a GET's Last-Modified a day later than the file's",
    "baddate": "a GET's Last-Modified that does not read",
    "nodate": "a GET without Last-Modified",
    "norange": "200 with the whole file to a ranged GET",
    "bighead": "a HEAD reply whose header block is past 1023 bytes",
    "head1023": "a HEAD reply whose header block is 1023 bytes, its empty line included",
    "head1024": "a HEAD reply whose header block is 1024 bytes, its empty line included",
    "close": "Connection: close on every reply",
    "noconn": "no Connection header",
    "stale": "a proxy whose first GET of a file has a stale Last-Modified",
}
FTP_FAULTS = {
    "good": "serves like vsftpd (a single-line greeting, one reply a send)",
    "multiline": "a greeting of three lines",
    "split": "every reply sent in two halves, the second a moment later",
    "retr550": "550 to every RETR",
    "login530": "530 to the password",
    "noparen": "a PASV reply without parentheses",
    "otherhost": "a PASV reply naming another address",
    "silent": "a data connection that sends nothing",
    "early": "a data connection that closes after half of what is asked",
    "past": "a data connection that sends 64 KB of bytes past the file's end",
    "date": "an MDTM a day later than the file's",
    "longline": "a greeting line longer than 4096 bytes",
    "line4096": "a greeting line of 4096 bytes, its CR LF included",
    "line4097": "a greeting line of 4097 bytes, its CR LF included",
    "badcode": "a greeting whose code is two digits",
    "bigpasv": "a PASV reply with a number above 255",
    "port0": "a PASV reply naming port 0",
    "badsize": "a SIZE reply that is not a number",
    "hugesize": "a SIZE reply of 4 GiB",
}

# Modes whose fault is in the GET: their HEAD replies are right but held back
# until the client leaves or a second passes, so that the right ones of other
# servers come first.
LATE_HEAD = ("length", "date", "baddate", "nodate")


def client_left(conn, seconds):
    """Waits until the client closes the connection, or seconds pass."""
    readable, _, _ = select.select([conn], [], [], seconds)
    if not readable:
        return False
    try:
        return conn.recv(1, socket.MSG_PEEK) == b""
    except OSError:
        return True


def http_date(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


class FaultServer(threading.Thread):
    def __init__(self, folder, address, mode):
        super().__init__(daemon=True)
        self.folder = folder
        self.mode = mode
        self.capture = open(os.path.join(folder, "fault_%s.requests" % address), "ab")
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 80))
        self.listener.listen(16)
        self.fresh = set()  # files whose stale reply was given

    def run(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        conn.settimeout(60)
        pending = b""
        try:
            while True:
                while b"\r\n\r\n" not in pending:
                    data = conn.recv(65536)
                    if not data:
                        return
                    pending += data
                request, pending = pending.split(b"\r\n\r\n", 1)
                self.capture.write(request + b"\r\n\r\n")
                self.capture.flush()
                if not self.answer(conn, request.decode("latin-1")):
                    return
        except OSError:
            pass
        finally:
            conn.close()

    def answer(self, conn, request):
        lines = request.split("\r\n")
        method, target = lines[0].split(" ")[:2]
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        path = target
        if "://" in path:
            path = "/" + path.split("://", 1)[1].split("/", 1)[1]
        local = os.path.join(self.folder, "www", path.lstrip("/"))
        mode = self.mode
        keep = "Connection: keep-alive\r\n"
        if mode == "close":
            keep = "Connection: close\r\n"
        elif mode == "noconn":
            keep = ""
        if not os.path.isfile(local):
            conn.sendall(("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n%s\r\n" % keep).encode())
            return bool(keep) and mode != "close"
        body = open(local, "rb").read()
        mtime = int(os.stat(local).st_mtime)
        date = http_date(mtime)
        if method == "HEAD" and mode in LATE_HEAD:
            if client_left(conn, 1):
                return False
            mode = "good"
        if mode == "date":
            date = http_date(mtime + 86400)
        elif mode == "baddate":
            date = "yesterday, about noon"
        elif mode == "stale" and method == "GET":
            if "pragma" not in headers and path not in self.fresh:
                date = http_date(mtime - 3600)
            self.fresh.add(path)
        status = "200 OK"
        extra = ""
        part = body
        wanted = headers.get("range", "")
        if wanted.startswith("bytes=") and mode != "norange":
            first, _, last = wanted[6:].partition("-")
            first = int(first)
            last = min(int(last), len(body) - 1) if last else len(body) - 1
            part = body[first:last + 1]
            status = "206 Partial Content"
            extra = "Content-Range: bytes %d-%d/%d\r\n" % (first, last, len(body))
        length = len(part) + (1 if mode == "length" else 0)
        head = "HTTP/1.1 %s\r\nServer: fault\r\nContent-Length: %d\r\n%s" % (status, length, extra)
        if mode != "nodate":
            head += "Last-Modified: %s\r\n" % date
        if mode == "bighead" and method == "HEAD":
            head += "X-Padding: %s\r\n" % ("p" * 1100)
        if mode in ("head1023", "head1024") and method == "HEAD":
            size = int(mode[4:])
            head += "X-Padding: %s\r\n" % ("p" * (size - len(head + keep) - 15))
        head += keep + "\r\n"
        if method == "HEAD":
            conn.sendall(head.encode())
            return mode not in ("close", "noconn")
        if mode == "short":
            conn.sendall(head.encode() + part[: len(part) // 2])
            return False
        if mode == "stall":
            conn.sendall(head.encode())
            client_left(conn, LIFETIME)
            return False
        conn.sendall(head.encode() + part)
        return mode not in ("close", "noconn")


class FtpFaultServer(threading.Thread):
    def __init__(self, folder, address, mode):
        super().__init__(daemon=True)
        self.folder = folder
        self.address = address
        self.mode = mode
        self.capture = open(os.path.join(folder, "ftpfault_%s.commands" % address), "a")
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 21))
        self.listener.listen(16)

    def run(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def reply(self, conn, text):
        data = text.encode("latin-1")
        if self.mode == "split" and len(data) > 2:
            conn.sendall(data[: len(data) // 2])
            threading.Event().wait(0.2)
            conn.sendall(data[len(data) // 2:])
        else:
            conn.sendall(data)

    def serve(self, conn):
        conn.settimeout(LIFETIME)
        cwd = "/"
        rest = 0
        passive = None
        try:
            if self.mode == "longline":
                self.reply(conn, "220 " + "x" * 5000 + "\r\n")
            elif self.mode in ("line4096", "line4097"):
                self.reply(conn, "220 " + "x" * (int(self.mode[4:]) - 6) + "\r\n")
            elif self.mode == "badcode":
                self.reply(conn, "22 ready\r\n")
            elif self.mode == "multiline":
                self.reply(conn, "220-Welcome\r\n220-to the fault server\r\n220 ready\r\n")
            else:
                self.reply(conn, "220 ready\r\n")
            pending = b""
            while True:
                while b"\n" not in pending:
                    data = conn.recv(4096)
                    if not data:
                        return
                    pending += data
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode("latin-1").rstrip("\r").lstrip("\xff\xf4\xf2")
                self.capture.write(line + "\n")
                self.capture.flush()
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                local = os.path.join(self.folder, "www",
                                     os.path.normpath(os.path.join(cwd, arg)).lstrip("/"))
                if verb == "USER":
                    self.reply(conn, "331 password please\r\n")
                elif verb == "PASS":
                    if self.mode == "login530":
                        self.reply(conn, "530 Login incorrect.\r\n")
                    else:
                        self.reply(conn, "230 Login successful.\r\n")
                elif verb in ("TYPE", "NOOP"):
                    self.reply(conn, "200 ok\r\n")
                elif verb == "CWD":
                    cwd = os.path.normpath(os.path.join(cwd, arg))
                    self.reply(conn, "250 ok\r\n")
                elif verb == "SIZE" and os.path.isfile(local):
                    size = "%d" % os.path.getsize(local)
                    if self.mode == "badsize":
                        size = "12a"
                    elif self.mode == "hugesize":
                        size = "4294967296"
                    self.reply(conn, "213 %s\r\n" % size)
                elif verb == "MDTM" and os.path.isfile(local):
                    mtime = os.stat(local).st_mtime + (86400 if self.mode == "date" else 0)
                    stamp = time.strftime("%Y%m%d%H%M%S", time.gmtime(mtime))
                    self.reply(conn, "213 %s\r\n" % stamp)
                elif verb == "PASV":
                    passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                    passive.bind((self.address, 0))
                    passive.listen(1)
                    port = passive.getsockname()[1]
                    host = self.address if self.mode != "otherhost" else "127.99.99.99"
                    numbers = "%s,%d,%d" % (host.replace(".", ","), port // 256, port % 256)
                    if self.mode == "bigpasv":
                        numbers = "%s,%d,%d" % (host.replace(".", ","), 256 + port // 256,
                                                port % 256)
                    elif self.mode == "port0":
                        numbers = host.replace(".", ",") + ",0,0"
                    if self.mode == "noparen":
                        self.reply(conn, "227 Entering Passive Mode %s\r\n" % numbers)
                    else:
                        self.reply(conn, "227 Entering Passive Mode (%s).\r\n" % numbers)
                elif verb == "REST":
                    rest = int(arg)
                    self.reply(conn, "350 Restart position accepted (%d).\r\n" % rest)
                elif verb == "RETR":
                    if self.mode == "retr550" or not os.path.isfile(local) or passive is None:
                        self.reply(conn, "550 Failed to open file.\r\n")
                        continue
                    data_conn, _ = passive.accept()
                    passive.close()
                    passive = None
                    self.reply(conn, "150 Opening BINARY mode data connection.\r\n")
                    body = open(local, "rb").read()[rest:]
                    rest = 0
                    threading.Thread(target=self.send_data, args=(data_conn, body),
                                     daemon=True).start()
                elif verb == "ABOR":
                    self.reply(conn, "426 Transfer aborted.\r\n226 Abort successful\r\n")
                elif verb == "QUIT":
                    self.reply(conn, "221 Goodbye.\r\n")
                    return
                else:
                    self.reply(conn, "550 no such file\r\n")
        except OSError:
            pass
        finally:
            conn.close()

    def send_data(self, conn, body):
        try:
            if self.mode == "silent":
                client_left(conn, LIFETIME)
            elif self.mode == "early":
                conn.sendall(body[: len(body) // 2])
            elif self.mode == "past":
                conn.sendall(body + b"\xee" * 65536)
            else:
                conn.sendall(body)
        except OSError:
            pass
        finally:
            conn.close()


def start_vsftpd(folder, addresses, async_abor):
    processes = []
    empty = os.path.join(folder, "vsftpd_empty")
    os.makedirs(empty, exist_ok=True)
    os.chmod(empty, 0o755)
    for entry in addresses:
        address, _, rate = entry.partition("@")
        rate = int(rate[:-1]) * {"k": 1024, "m": 1 << 20}[rate[-1]] if rate else 0
        root = os.path.join(folder, "www-" + address)
        if not os.path.isdir(root):
            root = os.path.join(folder, "www")
        os.makedirs(root, exist_ok=True)
        conf = os.path.join(folder, "vsftpd_%s.conf" % address)
        with open(conf, "w") as f:
            f.write("listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=%s\n"
                    "listen_port=21\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=NO\n"
                    "no_anon_password=YES\nanon_root=%s\nallow_writeable_chroot=YES\n"
                    "pasv_enable=YES\nport_enable=NO\nsecure_chroot_dir=%s\n"
                    "seccomp_sandbox=NO\nasync_abor_enable=%s\nxferlog_enable=YES\n"
                    "xferlog_std_format=NO\nlog_ftp_protocol=YES\nvsftpd_log_file=%s\n"
                    "use_localtime=NO\nconnect_from_port_20=NO\nidle_session_timeout=300\n"
                    "max_per_ip=0\nmax_clients=0\nanon_max_rate=%d\n"
                    % (address, root, empty, "YES" if async_abor else "NO",
                       os.path.join(folder, "vsftpd_%s.log" % address), rate))
        process = subprocess.Popen(["vsftpd", conf], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        processes.append(process)
        # vsftpd tells nothing once it listens: asked until it does or ends.
        end = time.monotonic() + 20
        while not listening(address, 21) and process.poll() is None and time.monotonic() < end:
            select.select([process.stdout], [], [], 0.05)
        if not listening(address, 21):
            for p in processes:
                if p.poll() is None:
                    p.terminate()
            raise RuntimeError("vsftpd did not listen on %s:21: %s" % (
                address, process.stdout.read(2000).decode(errors="replace")
                if process.poll() is not None else "still running"))
    return processes


def listening(address, port):
    try:
        socket.create_connection((address, port), timeout=1).close()
        return True
    except OSError:
        return False


def wait_started(process, folder, started, seconds):
    """Waits until started() holds, tested whenever a file in folder changes
    or the process ends; answers whether it held."""
    with FolderWatch(folder) as watch:
        return watch.wait_until(lambda: started() or process.poll() is not None, seconds,
                                [process.stdout.fileno()]) and started()


def start_nginx(folder, addresses, rate=None):
    for sub in ("tmp", "www"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    servers = ""
    for entry in addresses:
        address, _, own_rate = entry.partition("@")
        root = os.path.join(folder, "www-" + address)
        if not os.path.isdir(root):
            root = os.path.join(folder, "www")
        limit = own_rate or rate
        servers += "  server { listen %s:80; root %s;%s location / { } }\n" % (
            address, root, " limit_rate %s;" % limit if limit else "")
    addresses = [entry.partition("@")[0] for entry in addresses]
    conf = os.path.join(folder, "nginx.conf")
    with open(conf, "w") as f:
        f.write("daemon off;\nmaster_process on;\nworker_processes 1;\n"
                "user nobody nogroup;\npid %(d)s/nginx.pid;\nerror_log %(d)s/nginx_error.log;\n"
                "events { worker_connections 64; }\n"
                "http {\n"
                "  log_format engine '$server_addr \"$request\" \"$http_range\" $status $body_bytes_sent "
                "$msec $request_time';\n"
                "  access_log %(d)s/nginx_access.log engine;\n"
                "  client_body_temp_path %(d)s/tmp/body; proxy_temp_path %(d)s/tmp/proxy;\n"
                "  fastcgi_temp_path %(d)s/tmp/fcgi; uwsgi_temp_path %(d)s/tmp/uwsgi;\n"
                "  scgi_temp_path %(d)s/tmp/scgi;\n"
                "  keepalive_timeout 60;\n%(s)s}\n"
                % {"d": folder, "s": servers})
    # nginx writes its pid file once its listening sockets are open.
    pid = os.path.join(folder, "nginx.pid")
    if os.path.exists(pid):
        os.unlink(pid)
    process = subprocess.Popen(["nginx", "-c", conf, "-p", folder],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if not wait_started(process, folder, lambda: os.path.getsize(pid) > 0
                        if os.path.exists(pid) else False, 20):
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        raise RuntimeError("nginx did not start (see %s/nginx_error.log)" % folder)
    for a in addresses:
        if not listening(a, 80):
            raise RuntimeError("nginx did not listen on %s:80" % a)
    return process


def start_squid(folder, address, port):
    import warnings
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt
    user, password = open(os.path.join(folder, "proxy_user")).read().split("\n")[:2]
    with open(os.path.join(folder, "squid_passwd"), "w") as f:
        f.write("%s:%s\n" % (user, crypt.crypt(password, crypt.mksalt(crypt.METHOD_MD5))))
    proxy = pwd.getpwnam("proxy")
    cache_log = os.path.join(folder, "squid_cache.log")
    for name in ("squid_cache.log", "squid_access.log"):
        path = os.path.join(folder, name)
        open(path, "a").close()
        os.chown(path, proxy.pw_uid, proxy.pw_gid)
    os.chmod(folder, 0o777)
    conf = os.path.join(folder, "squid.conf")
    with open(conf, "w") as f:
        f.write("http_port %(a)s:%(p)d\npid_filename %(d)s/squid.pid\n"
                "cache_log %(d)s/squid_cache.log\naccess_log stdio:%(d)s/squid_access.log\n"
                "cache deny all\ncache_mem 8 MB\ncoredump_dir %(d)s\nnetdb_filename none\n"
                "cache_effective_user proxy\nshutdown_lifetime 1 seconds\nlogfile_rotate 0\n"
                "dns_nameservers 127.0.0.1\n"
                "auth_param basic program /usr/lib/squid/basic_ncsa_auth %(d)s/squid_passwd\n"
                "auth_param basic realm engine\nauth_param basic casesensitive on\n"
                "acl users proxy_auth REQUIRED\nhttp_access allow users\nhttp_access deny all\n"
                % {"a": address, "p": port, "d": folder})
    logged = os.path.getsize(cache_log)

    def accepting():
        with open(cache_log, errors="replace") as f:
            f.seek(logged)
            return "Accepting HTTP Socket connections" in f.read()

    process = subprocess.Popen(["squid", "-N", "-f", conf],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if not wait_started(process, folder, accepting, 30) or not listening(address, port):
        raise RuntimeError("squid did not listen on %s:%d" % (address, port))
    return process


def closed_ancestor(folder):
    """The first folder above folder that other users cannot pass, or None:
    nginx and squid drop root and must reach their files."""
    path = os.path.dirname(folder)
    while True:
        if not os.stat(path).st_mode & 0o001:
            return path
        parent = os.path.dirname(path)
        if parent == path:
            return None
        path = parent


def main():
    folder = os.path.abspath(sys.argv[1])
    peers = sys.argv[2:]
    processes = []
    servers = []
    try:
        closed = closed_ancestor(folder)
        if closed:
            raise RuntimeError("the servers run as other users and cannot pass %s: "
                               "give others search permission on it (chmod o+x)" % closed)
        for peer in peers:
            kind, _, rest = peer.partition(":")
            if kind == "nginx":
                processes.append(start_nginx(folder, rest.split(",")))
            elif kind == "nginx-slow":
                processes.append(start_nginx(folder, rest.split(","), "10m"))
            elif kind == "nginx-crawl":
                processes.append(start_nginx(folder, rest.split(","), "200k"))
            elif kind == "squid":
                address, port = rest.split(":")
                processes.append(start_squid(folder, address, int(port)))
            elif kind in ("vsftpd", "vsftpd-async"):
                processes.extend(start_vsftpd(folder, rest.split(","), kind == "vsftpd-async"))
            elif kind == "ftpfault":
                address, mode = rest.split(":")
                if mode not in FTP_FAULTS:
                    raise RuntimeError("unknown FTP fault " + mode)
                os.makedirs(os.path.join(folder, "www"), exist_ok=True)
                server = FtpFaultServer(folder, address, mode)
                server.start()
                servers.append(server)
            elif kind == "fault":
                address, mode = rest.split(":")
                if mode not in FAULTS:
                    raise RuntimeError("unknown fault " + mode)
                os.makedirs(os.path.join(folder, "www"), exist_ok=True)
                server = FaultServer(folder, address, mode)
                server.start()
                servers.append(server)
            else:
                raise RuntimeError("unknown peer " + peer)
        open(os.path.join(folder, "peers.ready"), "w").close()
        # A folder removed under them (a test that gave up waiting for
        # peers.done) stops them too, so that no server outlives its test.
        with FolderWatch(folder) as watch:
            watch.wait_until(lambda: os.path.exists(os.path.join(folder, "peers.stop")) or
                             not os.path.isdir(folder), LIFETIME)
    except Exception as error:  # the test reads why
        with open(os.path.join(folder, "peers.failed"), "w") as f:
            f.write(str(error))
    finally:
        for server in servers:
            server.listener.close()
        for process in processes:
            process.send_signal(signal.SIGTERM)
        for process in processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if os.path.isdir(folder):
            open(os.path.join(folder, "peers.done"), "w").close()


if __name__ == "__main__":
    main()
