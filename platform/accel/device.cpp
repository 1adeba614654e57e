// This machine's device calls and the emulated nodes.
#include "accel/device.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace accel
{

namespace
{

class Machine : public DeviceSystem
{
  public:
    int Open(const char *path, int flags) override { return ::open(path, flags); }
    int Close(int fd) override { return ::close(fd); }
    ssize_t Read(int fd, void *buffer, size_t size) override { return ::read(fd, buffer, size); }
    ssize_t Write(int fd, const void *data, size_t size) override
    {
        return ::write(fd, data, size);
    }
    int Ioctl(int fd, unsigned long request, void *argument) override
    {
        return ::ioctl(fd, request, argument);
    }
    off_t Seek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }
    void Sleep(unsigned seconds) override { ::sleep(seconds); }
};

} // namespace

DeviceSystem &MachineDevices()
{
    static Machine machine;
    return machine;
}

int DeviceModel::Ioctl(unsigned long, void *)
{
    errno = ENOTTY;
    return -1;
}

off_t DeviceModel::Seek(off_t, int)
{
    errno = ESPIPE;
    return -1;
}

void EmulatedDevices::Add(const std::string &path, Factory factory)
{
    std::lock_guard<std::mutex> hold(lock_);
    nodes_[path] = std::move(factory);
}

void EmulatedDevices::Fail(Call call, unsigned n, int error)
{
    std::lock_guard<std::mutex> hold(lock_);
    failures_[{call, n}] = error;
}

bool EmulatedDevices::Failing(Call call)
{
    unsigned n = ++counts_[call];
    auto it = failures_.find({call, n});
    if (it == failures_.end())
        return false;
    errno = it->second;
    return true;
}

int EmulatedDevices::Open(const char *path, int)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (Failing(Call::kOpen))
        return -1;
    auto node = nodes_.find(path);
    if (node == nodes_.end()) {
        errno = ENOENT;
        return -1;
    }
    std::unique_ptr<DeviceModel> model = node->second();
    if (!model) {
        errno = ENODEV;
        return -1;
    }
    int fd = nextFd_++;
    open_[fd] = std::move(model);
    ++openFds_;
    return fd;
}

int EmulatedDevices::Close(int fd)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (Failing(Call::kClose))
        return -1;
    if (!open_.erase(fd)) {
        errno = EBADF;
        return -1;
    }
    --openFds_;
    return 0;
}

DeviceModel *EmulatedDevices::Model(int fd, Call call)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (Failing(call))
        return nullptr;
    auto it = open_.find(fd);
    if (it == open_.end()) {
        errno = EBADF;
        return nullptr;
    }
    return it->second.get();
}

ssize_t EmulatedDevices::Read(int fd, void *buffer, size_t size)
{
    DeviceModel *model = Model(fd, Call::kRead);
    return model ? model->Read(static_cast<uint8_t *>(buffer), size) : -1;
}

ssize_t EmulatedDevices::Write(int fd, const void *data, size_t size)
{
    DeviceModel *model = Model(fd, Call::kWrite);
    return model ? model->Write(static_cast<const uint8_t *>(data), size) : -1;
}

int EmulatedDevices::Ioctl(int fd, unsigned long request, void *argument)
{
    DeviceModel *model = Model(fd, Call::kIoctl);
    return model ? model->Ioctl(request, argument) : -1;
}

off_t EmulatedDevices::Seek(int fd, off_t offset, int whence)
{
    DeviceModel *model = Model(fd, Call::kSeek);
    return model ? model->Seek(offset, whence) : -1;
}

void EmulatedDevices::Sleep(unsigned seconds)
{
    std::lock_guard<std::mutex> hold(lock_);
    sleeps_.push_back(seconds);
}

} // namespace accel
