// The BIOS disk service (INT 13h) on image files, and the C run-time's
// calls of it and of the DOS file functions.
#include "machine_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace dos
{

// Takes over other's descriptor and closes the one held before. Setting other.fd to -1 keeps one
// descriptor from being closed twice, since the destructor closes any fd that is not negative.
Image &Image::operator=(Image &&other) noexcept
{
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.fd;
        size = other.size;
        writable = other.writable;
        heads = other.heads;
        sectors = other.sectors;
        cylinders = other.cylinders;
        status = other.status;
        other.fd = -1;
    }
    return *this;
}

Image::~Image()
{
    if (fd >= 0)
        ::close(fd);
}

namespace
{

struct DisketteFormat {
    uint64_t bytes;
    unsigned cylinders, heads, sectors;
};
// open_image() picks the row by file size alone, so bytes has to be the product of the rest and
// 512: 80 * 2 * 18 * 512 is 1474560.
const DisketteFormat diskette_formats[] = {
    {163840, 40, 1, 8}, {184320, 40, 1, 9},   {327680, 40, 2, 8},   {368640, 40, 2, 9},
    {737280, 80, 2, 9}, {1228800, 80, 2, 15}, {1474560, 80, 2, 18}, {2949120, 80, 2, 36}};

} // namespace

Image open_image(const std::string &path, bool diskette, unsigned heads, unsigned sectors)
{
    struct stat st {
    };
    // The type is looked at before opening, because opening a FIFO or a device can block or act on
    // it. The fstat() below repeats the check on what was in fact opened, as the path may have
    // changed in between.
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(path + ": not an image file (only regular files are opened)");
    Image img;
    img.writable = (st.st_mode & 0222) != 0;
    img.fd = ::open(path.c_str(), (img.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    // The mode bits may allow writing to someone, yet not to this user or on this file system; the
    // image is then taken read-only.
    if (img.fd < 0 && img.writable && (errno == EACCES || errno == EROFS)) {
        img.writable = false;
        img.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (img.fd < 0)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    struct stat opened {
    };
    if (::fstat(img.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        throw std::runtime_error(path + ": not an image file (only regular files are opened)");
    img.size = uint64_t(opened.st_size);
    if (diskette) {
        // A size outside the table keeps this geometry; transfer() still stops at the file's real
        // end.
        img.cylinders = 80;
        img.heads = 2;
        img.sectors = 18;
        for (const auto &f : diskette_formats)
            if (f.bytes == img.size) {
                img.cylinders = f.cylinders;
                img.heads = f.heads;
                img.sectors = f.sectors;
            }
    } else {
        img.sectors = sectors ? sectors : 63;
        // Without given heads, images over 1024 * 16 * 63 * 512 = 528482304 bytes get 255, so that
        // more of them can be reached with the ten cylinder bits of INT 13h.
        img.heads = heads ? heads : (img.size > uint64_t(1024) * 16 * 63 * 512 ? 255 : 16);
        uint64_t per_cylinder = uint64_t(img.heads) * img.sectors * 512;
        uint64_t c = img.size / per_cylinder;
        img.cylinders = unsigned(c > 1024 ? 1024 : c);
    }
    return img;
}

namespace
{

// Hard disks are numbered from 80h, so 81h is hard_disks[1]. A null result, which the caller must
// test, means no such drive.
Image *drive(Machine &m, uint8_t number)
{
    if (number == 0x00)
        return m.diskette.get();
    if (number >= 0x80 && size_t(number - 0x80) < m.hard_disks.size())
        return &m.hard_disks[number - 0x80];
    return nullptr;
}

enum Status : uint8_t {
    ok = 0x00,
    bad_command = 0x01,
    write_protected = 0x03,
    not_found = 0x04,
    read_fault = 0x20, // controller failure
};

// One sector request in CHS; the buffer lies in machine memory.
uint8_t transfer(Machine &m, Image &img, bool write, unsigned cylinder, unsigned head,
                 unsigned sector, unsigned count, uint16_t seg, uint16_t off, unsigned &done)
{
    done = 0;
    if (sector < 1 || sector > img.sectors || head >= img.heads || cylinder >= img.cylinders ||
        count == 0)
        return not_found;
    if (write && !img.writable)
        return write_protected;
    // With 2 heads and 18 sectors, cylinder 1, head 0, sector 1 gives (1 * 2 + 0) * 18 + 0 = 36,
    // byte 18432 of the image. The count may run on past the end of the track.
    uint64_t lba = (uint64_t(cylinder) * img.heads + head) * img.sectors + (sector - 1);
    uint8_t buf[512];
    for (unsigned i = 0; i < count; ++i, ++lba) {
        // The geometry can promise more than the file holds. done keeps the sectors moved so far,
        // which int13() hands back in AL.
        if ((lba + 1) * 512 > img.size)
            return not_found;
        uint16_t at = uint16_t(off + i * 512);
        if (write) {
            copy_out(seg, at, buf, 512);
            if (::pwrite(img.fd, buf, 512, off_t(lba * 512)) != 512)
                return read_fault;
        } else {
            if (::pread(img.fd, buf, 512, off_t(lba * 512)) != 512)
                return read_fault;
            copy_in(seg, at, buf, 512);
        }
        ++done;
    }
    (void)m;
    return ok;
}

} // namespace

void int13(Regs &r)
{
    Machine &m = the_machine();
    Image *img = drive(m, r.dl());
    uint8_t status = ok;
    switch (r.ah()) {
    case 0x00: // reset
        status = img ? ok : bad_command;
        break;
    case 0x01: // status of the last request
        // This case returns early so that asking for the status does not replace the stored one.
        status = img ? img->status : uint8_t(bad_command);
        r.set_ah(status);
        r.carry = status != ok;
        return;
    case 0x02:
    case 0x03: {
        if (!img) {
            status = bad_command;
            break;
        }
        // The top two bits of CL are cylinder bits 8 and 9: CX = 2C41h gives 2Ch | 40h << 2 =
        // 12Ch, cylinder 300, and sector 1.
        unsigned cylinder = unsigned(r.cx >> 8) | unsigned(r.cx & 0xC0) << 2;
        unsigned done = 0;
        status = transfer(m, *img, r.ah() == 0x03, cylinder, r.dh(), r.cx & 0x3F, r.al(), r.es,
                          r.bx, done);
        r.set_al(uint8_t(done));
        break;
    }
    case 0x08: // drive parameters
        if (!img) {
            status = bad_command;
            break;
        }
        {
            // The BIOS reports the highest cylinder and head number, not their count.
            unsigned c = img->cylinders ? img->cylinders - 1 : 0;
            r.cx = uint16_t((c & 0xFF) << 8 | (c >> 2 & 0xC0) | (img->sectors & 0x3F));
            r.dx = uint16_t((img->heads - 1) << 8 |
                            (r.dl() >= 0x80 ? m.hard_disks.size() : (m.diskette ? 1 : 0)));
            r.bx = r.dl() >= 0x80 ? 0 : 0x04; // a 1.44 MB drive
        }
        break;
    default:
        status = bad_command;
        break;
    }
    if (img)
        img->status = status;
    r.set_ah(status);
    r.carry = status != ok;
}

int bios_disk(int command, int drive_number, int head, int cylinder, int sector, int count,
              void *buffer)
{
    // 127 sectors are 65024 bytes, which fit the 64 KiB transfer buffer.
    if (count < 0 || count > 127)
        return bad_command;
    Regs r;
    r.ax = uint16_t((command & 0xFF) << 8 | (count & 0xFF));
    r.cx = uint16_t((cylinder & 0xFF) << 8 | (cylinder >> 2 & 0xC0) | (sector & 0x3F));
    r.dx = uint16_t((head & 0xFF) << 8 | (drive_number & 0xFF));
    r.es = transfer_segment;
    r.bx = 0;
    if (command == 3 && buffer)
        copy_in(transfer_segment, 0, buffer, size_t(count) * 512);
    int86(0x13, r);
    // The caller's buffer is left alone when the read failed.
    if (command == 2 && buffer && !r.carry)
        copy_out(transfer_segment, 0, buffer, size_t(count) * 512);
    return r.ah();
}

} // namespace dos
