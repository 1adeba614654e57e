// Diskette images of any content through the DOS file functions: a DOS
// error or the file's bytes, never a read outside the image.
#include "dos.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/fuzz_fat_" + std::to_string(getpid()) + ".img";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    dos::Options o;
    o.headless = true;
    o.diskette = path;
    dos::machine::boot(o);
    dos::setvect(0x24, dos::far_handler([](dos::Regs &r) { r.set_al(3); }));
    for (const char *name : {"mbrback.dat", "MRVLDR.CFG", "x"}) {
        int handle = 0;
        if (dos::dos_open(name, 0, handle))
            continue;
        char buf[600];
        unsigned done = 0;
        for (int i = 0; i < 200 && !dos::dos_read(handle, buf, sizeof buf, done) && done; ++i) {
        }
        dos::dos_close(handle);
    }
    dos::machine::halt();
    return 0;
}
