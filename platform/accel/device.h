// The accelerator tools' one way to their devices.
//
// Every accelerator program and stand-in opens, reads, writes and controls
// its device nodes (/dev/pqexN, /dev/vaultmesh) and takes its pauses through
// a DeviceSystem.  MachineDevices() is this machine's system calls;
// EmulatedDevices serves the nodes from device models in the process, can
// fail any call with a chosen errno and records the pauses instead of
// sleeping.  Calls answer as the system calls do: -1 with errno on failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace accel
{

class DeviceSystem
{
  public:
    virtual ~DeviceSystem() = default;
    virtual int Open(const char *path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual ssize_t Read(int fd, void *buffer, size_t size) = 0;
    virtual ssize_t Write(int fd, const void *data, size_t size) = 0;
    virtual int Ioctl(int fd, unsigned long request, void *argument) = 0;
    virtual off_t Seek(int fd, off_t offset, int whence) = 0;
    virtual void Sleep(unsigned seconds) = 0;
};

// The system calls of this machine.
DeviceSystem &MachineDevices();

// One open device as a model sees it: a write takes a request, a read gives
// the answer.
class DeviceModel
{
  public:
    virtual ~DeviceModel() = default;
    virtual ssize_t Write(const uint8_t *data, size_t size) = 0;
    virtual ssize_t Read(uint8_t *buffer, size_t size) = 0;
    virtual int Ioctl(unsigned long request, void *argument);
    virtual off_t Seek(off_t offset, int whence);
};

enum class Call { kOpen, kClose, kRead, kWrite, kIoctl, kSeek };

class EmulatedDevices : public DeviceSystem
{
  public:
    using Factory = std::function<std::unique_ptr<DeviceModel>()>;

    // Serves the node: each open gets a model from the factory.
    void Add(const std::string &path, Factory factory);
    // The n-th call (from 1) of the kind fails with the errno.
    void Fail(Call call, unsigned n, int error);

    int Open(const char *path, int flags) override;
    int Close(int fd) override;
    ssize_t Read(int fd, void *buffer, size_t size) override;
    ssize_t Write(int fd, const void *data, size_t size) override;
    int Ioctl(int fd, unsigned long request, void *argument) override;
    off_t Seek(int fd, off_t offset, int whence) override;
    void Sleep(unsigned seconds) override;

    const std::vector<unsigned> &Sleeps() const { return sleeps_; }
    unsigned OpenCount() const { return openFds_; }

  private:
    bool Failing(Call call);
    DeviceModel *Model(int fd, Call call);

    std::mutex lock_;
    std::map<std::string, Factory> nodes_;
    std::map<int, std::unique_ptr<DeviceModel>> open_;
    std::map<Call, unsigned> counts_;
    std::map<std::pair<Call, unsigned>, int> failures_;
    std::vector<unsigned> sleeps_;
    int nextFd_ = 100;
    unsigned openFds_ = 0;
};

} // namespace accel
