// What mbrundo asks of the machine: the DOS file functions for the backup
// on the diskette and the BIOS disk service for the first hard disk.
// Calls answer as the services do: 0 or a DOS error / BIOS status.  The
// real machine is dos_system; tests put one behind it that fails any call.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class restorer_system
{
  public:
    virtual ~restorer_system() = default;
    virtual int open(const char *name, int &handle) = 0;
    virtual int read(int handle, void *buffer, unsigned count, unsigned &done) = 0;
    virtual int close(int handle) = 0;
    // BIOS disk request: command 2 read, 3 write; one sector of drive 80h at
    // cylinder 0, head 0, sector 1.
    virtual int disk(int command, void *sector) = 0;
};

class dos_system : public restorer_system
{
  public:
    int open(const char *name, int &handle) override;
    int read(int handle, void *buffer, unsigned count, unsigned &done) override;
    int close(int handle) override;
    int disk(int command, void *sector) override;
};

// Steps 3 to 8: the backup from the diskette onto the first hard disk's
// MBR, keeping its partition table.  True when the sector was written.
bool restore_mbr(restorer_system &system);

// The whole program after the layer started it.
int mbrundo(const std::vector<std::string> &arguments);
