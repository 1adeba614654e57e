// The device-I/O seam: the system calls, or the emulated machine's devices.
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/emu_devices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Emulated descriptors start here, far from the process's own.
constexpr int kFirstFd = 1 << 20;

// Remembers who made a mapping, since munmap gets only an address and has to find the device from
// it.
struct Mapping {
    emu::Device *device;
    std::size_t length;
};

// All state of the seam, guarded by the lock. The lock is recursive, so a thread that already
// holds it may call emu::machine(). The devices map owns the devices; the open and mappings tables
// only point into it, so they must be emptied no later than it is.
struct Emulation {
    std::recursive_mutex lock;
    bool decided = false;
    std::unique_ptr<emu::Machine> machine;
    std::map<std::string, std::unique_ptr<emu::Device>> devices;
    std::map<int, emu::Device *> open; // descriptor -> device
    std::map<void *, Mapping> mappings;
    int nextFd = kFirstFd;
};

Emulation &emulation()
{
    static Emulation *e = new Emulation; // devices may be used from static destructors
    return *e;
}

// Settles, on the first call after start or restart, whether a machine is emulated. The caller
// holds the lock. With the variable unset or empty the machine stays null, and the calls below go
// to the system.
void decide(Emulation &e)
{
    if (e.decided)
        return;
    e.decided = true;
    const char *file = std::getenv(emu::kMachineVariable);
    if (!file || !*file)
        return;
    std::string error;
    auto m = emu::parseMachine(file, &error);
    if (!m) {
        // A bad description ends the process rather than falling back to the real devices. _Exit
        // runs no destructors and flushes no streams, hence the explicit flush.
        std::fprintf(stderr, "emulated machine: %s\n", error.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    e.machine = std::make_unique<emu::Machine>(*m);
    emu::resetJournal(e.machine.get());
}

// Finds or makes the one device of a path; the machine must be set. Every open of that path shares
// the device, which keeps its state after the last close until restart. Null means the description
// has no such path.
emu::Device *deviceFor(Emulation &e, const std::string &path)
{
    auto it = e.devices.find(path);
    if (it != e.devices.end())
        return it->second.get();
    std::unique_ptr<emu::Device> d;
    for (auto &c : e.machine->cards)
        if (c.path == path)
            d = emu::makeTvCard(c);
    for (auto &x : e.machine->mixers)
        if (x.path == path)
            d = emu::makeMixer(x);
    for (auto &s : e.machine->dsps)
        if (s.path == path)
            d = emu::makeDsp(s, *e.machine);
    if (!d)
        return nullptr;
    return (e.devices[path] = std::move(d)).get();
}

// Turns a device's negative errno into the system call convention: -EBUSY becomes errno EBUSY and
// a result of -1. Zero and above pass unchanged.
template <typename T> T answer(T result)
{
    if (result < 0) {
        errno = int(-result);
        return -1;
    }
    return result;
}

} // namespace

namespace emu
{

// The pointer holds until restart, which destroys the machine.
const Machine *machine()
{
    Emulation &e = emulation();
    std::lock_guard<std::recursive_mutex> g(e.lock);
    decide(e);
    return e.machine.get();
}

void restart()
{
    Emulation &e = emulation();
    std::lock_guard<std::recursive_mutex> g(e.lock);
    // Devices are closed once per open descriptor while they still exist. nextFd is not set back,
    // so a descriptor kept from before the restart gives EBADF instead of reaching a new device.
    for (auto &[fd, device] : e.open)
        device->close();
    e.open.clear();
    e.mappings.clear();
    e.devices.clear();
    e.machine.reset();
    e.decided = false;
    decide(e);
    // decide resets the journal only when it finds a machine; this clears it for the other case.
    if (!e.machine)
        resetJournal(nullptr);
}

} // namespace emu

namespace devio
{

bool emulated()
{
    return emu::machine() != nullptr;
}

int open(const char *path, int flags)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::open(path, flags | O_CLOEXEC);
    emu::Device *d = path ? deviceFor(e, path) : nullptr;
    if (!d) {
        errno = ENOENT;
        return -1;
    }
    int r = d->open(flags);
    if (r < 0) {
        errno = -r;
        return -1;
    }
    // Numbers count up from 1048576 and are not reused after close, unlike the system's.
    int fd = e.nextFd++;
    e.open[fd] = d;
    return fd;
}

int close(int fd)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::close(fd);
    auto it = e.open.find(fd);
    if (it == e.open.end()) {
        errno = EBADF;
        return -1;
    }
    emu::Device *d = it->second;
    e.open.erase(it);
    d->close();
    return 0;
}

namespace
{
emu::Device *openDevice(Emulation &e, int fd)
{
    auto it = e.open.find(fd);
    return it == e.open.end() ? nullptr : it->second;
}
} // namespace

int ioctl(int fd, unsigned long request, void *arg)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::ioctl(fd, request, arg);
    emu::Device *d = openDevice(e, fd);
    if (!d) {
        errno = EBADF;
        return -1;
    }
    // A request may wait (a grab, a block of sound): the device has its own
    // lock, so the table is let go meanwhile.
    g.unlock();
    return answer(d->ioctl(request, arg));
}

void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::mmap(addr, length, prot, flags, fd, offset);
    emu::Device *d = openDevice(e, fd);
    if (!d) {
        errno = EBADF;
        return MAP_FAILED;
    }
    int error = 0;
    // The device picks the place: addr and flags do not reach it. It reports failure as null,
    // which must become MAP_FAILED, a different pointer value.
    void *p = d->mmap(length, prot, offset, &error);
    if (!p) {
        errno = error ? error : ENODEV;
        return MAP_FAILED;
    }
    e.mappings[p] = Mapping{d, length};
    return p;
}

int munmap(void *addr, std::size_t length)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::munmap(addr, length);
    // Only the exact start address that mmap returned is found; an address inside a mapping gives
    // EINVAL.
    auto it = e.mappings.find(addr);
    if (it == e.mappings.end()) {
        errno = EINVAL;
        return -1;
    }
    int r = it->second.device->munmap(addr, length);
    e.mappings.erase(it);
    return answer(r);
}

ssize_t read(int fd, void *buffer, std::size_t count)
{
    Emulation &e = emulation();
    std::unique_lock<std::recursive_mutex> g(e.lock);
    decide(e);
    if (!e.machine)
        return ::read(fd, buffer, count);
    emu::Device *d = openDevice(e, fd);
    if (!d) {
        errno = EBADF;
        return -1;
    }
    // Released for the same reason as in ioctl: a read may block, and other threads must reach
    // their devices meanwhile.
    g.unlock();
    return answer(d->read(buffer, count));
}

} // namespace devio
