/* Preloaded into programs that drive our tty devices (LD_PRELOAD, with
 * LINUX24_TTY_DIR naming the device folder): the modem-control requests
 * TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC on a device's pseudo-terminal
 * reach the device's driver through the device's control socket
 * (NAME.ctl beside the device's link).  Every other request, and every other
 * file, goes to the C library's ioctl unchanged.
 *
 * Built for the host programs (x86-64), not for the kernel layer. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ttyctl_protocol.h"

static int is_modem_control(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

/* Finds the control socket of the device whose pseudo-terminal `fd` is. */
static int find_device(int fd, char *sock, size_t size)
{
    const char *dir = getenv("LINUX24_TTY_DIR");
    struct stat fst;
    if (!dir || !*dir || fstat(fd, &fst) != 0 || !S_ISCHR(fst.st_mode))
        return 0;
    DIR *d = opendir(dir);
    if (!d)
        return 0;
    int found = 0;
    struct dirent *e;
    while (!found && (e = readdir(d)) != NULL) {
        size_t len = strlen(e->d_name);
        if (e->d_name[0] == '.' || (len > 4 && strcmp(e->d_name + len - 4, ".ctl") == 0))
            continue;
        char path[PATH_MAX];
        struct stat st;
        if (snprintf(path, sizeof path, "%s/%s", dir, e->d_name) >= (int)sizeof path)
            continue;
        if (stat(path, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == fst.st_rdev &&
            snprintf(sock, size, "%s/%s.ctl", dir, e->d_name) < (int)size)
            found = 1;
    }
    closedir(d);
    return found;
}

static int forward(const char *sock, unsigned long request, int *arg)
{
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (strlen(sock) >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(addr.sun_path, sock);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    struct ttyctl_request req = {(uint32_t)request, request == TIOCMGET ? 0 : *arg};
    struct ttyctl_reply rep;
    if (connect(s, (struct sockaddr *)&addr, sizeof addr) != 0 ||
        send(s, &req, sizeof req, MSG_NOSIGNAL) != (ssize_t)sizeof req ||
        recv(s, &rep, sizeof rep, MSG_WAITALL) != (ssize_t)sizeof rep) {
        close(s);
        errno = EIO;
        return -1;
    }
    close(s);
    if (rep.result < 0) {
        errno = -rep.result;
        return -1;
    }
    if (request == TIOCMGET)
        *arg = rep.value;
    return rep.result;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real_ioctl)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    char sock[PATH_MAX];
    if (is_modem_control(request) && arg && find_device(fd, sock, sizeof sock))
        return forward(sock, request, (int *)arg);
    return real_ioctl(fd, request, arg);
}
