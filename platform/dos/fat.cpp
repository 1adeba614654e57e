// The DOS file functions (INT 21h) on drive A:, the FAT12 file system of
// the diskette image: open, read, seek and close files of the root
// directory.  The image is outside input: every structure is checked and
// every walk bounded; a sector that cannot be read goes to the program's
// critical-error handler (INT 24h) first.
#include "machine_internal.h"

#include <cstring>
#include <unistd.h>

namespace dos
{

namespace
{

enum DosError : uint16_t {
    file_not_found = 0x02,
    path_not_found = 0x03,
    too_many_files = 0x04,
    access_denied = 0x05,
    invalid_handle = 0x06,
    invalid_access = 0x0C,
    invalid_drive = 0x0F,
};

// Critical-error codes; the DOS error for a failed one is 13h + the code.
enum Critical : uint16_t {
    drive_not_ready = 0x02,
    data_error = 0x04,
    sector_not_found = 0x08,
    read_fault = 0x0B,
    general_failure = 0x0C,
};

// Thrown from deep in the volume code and caught in int21(), which puts dos_error in AX and sets
// carry. So open_file() and read_file() need no error checks around each read.
struct Failure {
    uint16_t dos_error;
};

// Asks the program's INT 24h handler; gives back whether to try again.
bool ask_critical(Machine &m, uint16_t code, int attempt)
{
    // Returns only to retry; abort throws Terminated and everything else throws Failure. attempt
    // counts from 0, so a handler that keeps asking for a retry gets three more tries and the
    // fourth failure is final, which is what ends the callers' open loops.
    Regs r;
    r.ax = 0x3800; // a read on drive A:, fail, retry and ignore allowed
    r.di = code;
    m.invoke(getvect(0x24), r);
    switch (r.al()) {
    case 1:
        if (attempt < 3)
            return true;
        break;
    case 2:
        throw Terminated{1}; // abort
    }
    throw Failure{uint16_t(0x13 + code)}; // fail (and ignore, which cannot work here)
}

// Built anew for each open and each read, so no layout is kept between calls. A Volume that exists
// has passed the checks in its constructor; the cluster arithmetic in read_file() divides by its
// fields and relies on that.
struct Volume {
    Machine &m;
    Image &img;
    uint32_t bytes_per_sector = 0, sectors_per_cluster = 0, reserved = 0, fats = 0;
    uint32_t root_entries = 0, sectors_per_fat = 0, total_sectors = 0;
    uint32_t root_start = 0, data_start = 0, clusters = 0;

    // offset and n are bytes within the image. A range past the end counts as a sector not found
    // and a short pread() as a read fault; both are put to the program's handler, and a retry
    // starts the read over. When this returns, out is filled.
    void read(uint64_t offset, void *out, size_t n)
    {
        for (int attempt = 0;; ++attempt) {
            uint16_t code = read_fault;
            if (offset + n > img.size)
                code = sector_not_found;
            else if (::pread(img.fd, out, n, off_t(offset)) == ssize_t(n))
                return;
            if (!ask_critical(m, code, attempt))
                return;
        }
    }

    uint32_t fail_structure(int attempt)
    {
        ask_critical(m, general_failure, attempt);
        return 0;
    }

    explicit Volume(Machine &machine, Image &image) : m(machine), img(image)
    {
        for (int attempt = 0;; ++attempt) {
            uint8_t b[64];
            read(0, b, sizeof b);
            auto w = [&](int o) { return uint32_t(b[o] | b[o + 1] << 8); };
            bytes_per_sector = w(11);
            sectors_per_cluster = b[13];
            reserved = w(14);
            fats = b[16];
            root_entries = w(17);
            // A zero 16-bit count means that the 32-bit one at offset 32 holds the total.
            total_sectors = w(19) ? w(19) : (w(32) | w(34) << 16);
            sectors_per_fat = w(22);
            auto power_of_two = [](uint32_t v) { return v && !(v & (v - 1)); };
            // These fields are divisors, factors or loop bounds later, so none may be 0. A retry
            // from the handler reads the sector afresh and checks it again.
            bool sane = power_of_two(bytes_per_sector) && bytes_per_sector >= 128 &&
                        bytes_per_sector <= 4096 && power_of_two(sectors_per_cluster) && reserved &&
                        fats && root_entries && sectors_per_fat && total_sectors;
            if (sane) {
                root_start = reserved + fats * sectors_per_fat;
                // Root entries take 32 bytes each, rounded up to whole sectors: 224 entries at 512
                // bytes a sector are 7168 bytes, 14 sectors. With 1 reserved sector and 2 FATs of
                // 9, root_start is 19 and data_start 33.
                data_start =
                    root_start + (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector;
                sane = data_start < total_sectors;
            }
            if (sane) {
                clusters = (total_sectors - data_start) / sectors_per_cluster;
                // With more than 4084 clusters the volume would be FAT16, whose entries
                // fat_entry() cannot read.
                sane = clusters >= 1 && clusters <= 4084;
            }
            if (sane)
                return;
            fail_structure(attempt);
        }
    }

    uint32_t fat_entry(uint32_t cluster)
    {
        uint8_t b[2];
        // Two entries share three bytes. Cluster 5 starts at byte 15 / 2 = 7 and is the upper 12
        // bits of the word there; cluster 4 starts at byte 6 and is the lower 12.
        read(uint64_t(reserved) * bytes_per_sector + cluster * 3 / 2, b, 2);
        uint32_t v = uint32_t(b[0] | b[1] << 8);
        return cluster & 1 ? v >> 4 : v & 0xFFF;
    }

    // Cluster numbers start at 2, so the last is clusters + 1. With at most 4084 clusters that is
    // FF5h at most, below the bad-cluster mark FF7h and the end marks.
    bool valid_cluster(uint32_t c) const { return c >= 2 && c < clusters + 2; }
    uint64_t cluster_offset(uint32_t c) const
    {
        return (uint64_t(data_start) + uint64_t(c - 2) * sectors_per_cluster) * bytes_per_sector;
    }
};

// The 11-byte directory form of a name of the root directory.
bool directory_name(const std::string &path, char out[11], uint16_t &error)
{
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':') {
        if (p[0] != 'a' && p[0] != 'A') {
            error = invalid_drive;
            return false;
        }
        p = p.substr(2);
    }
    if (!p.empty() && (p[0] == '\\' || p[0] == '/'))
        p = p.substr(1);
    if (p.find_first_of("\\/") != std::string::npos) {
        error = path_not_found; // no directories here
        return false;
    }
    // Blanks pad both parts, so a:\readme.txt ends as README, two blanks, TXT, and can be compared
    // with an entry as 11 bytes. The result has no terminating zero.
    std::memset(out, ' ', 11);
    size_t dot = p.find('.');
    std::string name = p.substr(0, dot), ext = dot == std::string::npos ? "" : p.substr(dot + 1);
    error = file_not_found;
    if (name.empty() || name.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    auto fits = [](char c) { return uint8_t(c) > 0x20 && !std::strchr("\"*+,/:;<=>?[\\]|.", c); };
    for (size_t i = 0; i < name.size(); ++i) {
        if (!fits(name[i]))
            return false;
        out[i] = char(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    }
    for (size_t i = 0; i < ext.size(); ++i) {
        if (!fits(ext[i]))
            return false;
        out[8 + i] = char(ext[i] >= 'a' && ext[i] <= 'z' ? ext[i] - 32 : ext[i]);
    }
    return true;
}

uint16_t open_file(Machine &m, const std::string &path, uint8_t mode, uint16_t &handle)
{
    if ((mode & 7) > 2)
        return invalid_access;
    char want[11];
    uint16_t error;
    if (!directory_name(path, want, error))
        return error;
    if (!m.diskette) {
        for (int attempt = 0;; ++attempt)
            ask_critical(m, drive_not_ready, attempt);
    }
    Volume v(m, *m.diskette);
    for (uint32_t i = 0; i < v.root_entries; ++i) {
        uint8_t e[32];
        v.read(uint64_t(v.root_start) * v.bytes_per_sector + i * 32, e, 32);
        // A first byte of 0 ends the directory. Below, E5h is a deleted entry, 0Fh a part of a
        // long name and 08h the volume label.
        if (e[0] == 0)
            break;
        uint8_t attr = e[11];
        if (e[0] == 0xE5 || attr == 0x0F || (attr & 0x08))
            continue;
        char name[11];
        std::memcpy(name, e, 11);
        // A name that really starts with E5h is stored with 05h, as E5h marks deletion.
        if (uint8_t(name[0]) == 0x05)
            name[0] = char(0xE5);
        if (std::memcmp(name, want, 11) != 0)
            continue;
        if ((attr & 0x10) || (mode & 7) != 0)
            return access_denied; // a directory, or writing (this drive is read-only here)
        for (uint16_t h = 5; h < m.files.size(); ++h)
            if (!m.files[h].open) {
                // read_file() works from this copy of the first cluster and size and does not look
                // at the directory again.
                m.files[h] = {true, uint16_t(e[26] | e[27] << 8),
                              uint32_t(e[28] | e[29] << 8 | e[30] << 16 | uint32_t(e[31]) << 24),
                              0};
                handle = h;
                return 0;
            }
        return too_many_files;
    }
    return file_not_found;
}

uint16_t read_file(Machine &m, DosFile &f, uint16_t seg, uint16_t off, uint16_t count,
                   uint16_t &done)
{
    done = 0;
    // At or past the end is success with 0 bytes, the way DOS tells the end of a file.
    if (f.position >= f.size || count == 0)
        return 0;
    if (!m.diskette)
        return 0x13 + drive_not_ready;
    Volume v(m, *m.diskette);
    uint32_t cluster_bytes = v.sectors_per_cluster * v.bytes_per_sector;
    uint32_t want = std::min<uint32_t>(count, f.size - f.position);
    // Walk the chain from its start: a cluster met twice is a loop.
    std::vector<bool> seen(v.clusters + 2);
    uint32_t cluster = f.first_cluster;
    auto step = [&](uint32_t c) -> bool {
        // seen is indexed only after the range test. Each cluster is accepted once, so the walk
        // ends after at most v.clusters steps even on a looped chain.
        if (!v.valid_cluster(c) || seen[c])
            return false; // cluster 0, 1, free, bad, past the end, or met before
        seen[c] = true;
        return true;
    };
    // Clusters that lie wholly before the position are followed but not read: position 1500 with
    // 1024-byte clusters skips one and starts at byte 476 of the next.
    uint32_t steps = f.position / cluster_bytes;
    for (uint32_t i = 0; i < steps; ++i) {
        if (!step(cluster))
            return 0x13 + data_error;
        cluster = v.fat_entry(cluster);
    }
    std::vector<uint8_t> buf(cluster_bytes);
    while (done < want) {
        if (!step(cluster))
            return 0x13 + data_error;
        uint32_t in = (f.position + done) % cluster_bytes;
        uint32_t n = std::min(cluster_bytes - in, want - done);
        v.read(v.cluster_offset(cluster) + in, buf.data(), n);
        copy_in(seg, uint16_t(off + done), buf.data(), n);
        done = uint16_t(done + n);
        // The chain is not followed past the last byte wanted, so a request that ends here cannot
        // fail on the next entry.
        if (done < want)
            cluster = v.fat_entry(cluster);
    }
    // Moved only on success: after an error the next read starts at the same place again.
    f.position += done;
    return 0;
}

} // namespace

void int21(Regs &r)
{
    Machine &m = the_machine();
    auto fail = [&](uint16_t e) {
        r.ax = e;
        r.carry = true;
    };
    r.carry = false;
    try {
        switch (r.ah()) {
        case 0x0E:
            r.set_al(1);
            break;
        case 0x19:
            r.set_al(0);
            break;
        case 0x30:
            r.ax = 0x0005;
            break;
        case 0x3D: {
            std::string name;
            for (uint16_t i = 0; i < 128; ++i) {
                uint8_t c = peekb(r.ds, uint16_t(r.dx + i));
                if (!c)
                    break;
                name += char(c);
            }
            uint16_t handle = 0;
            if (uint16_t e = open_file(m, name, r.al(), handle))
                fail(e);
            else
                r.ax = handle;
            break;
        }
        case 0x3E:
            if (r.bx < 5 || r.bx >= m.files.size() || !m.files[r.bx].open)
                fail(invalid_handle);
            else
                m.files[r.bx] = DosFile{};
            break;
        case 0x3F: {
            if (r.bx < 5) {
                r.ax = 0; // the standard devices give nothing
                break;
            }
            if (r.bx >= m.files.size() || !m.files[r.bx].open) {
                fail(invalid_handle);
                break;
            }
            uint16_t done = 0;
            if (uint16_t e = read_file(m, m.files[r.bx], r.ds, r.dx, r.cx, done))
                fail(e);
            else
                r.ax = done;
            break;
        }
        case 0x42: {
            if (r.bx < 5 || r.bx >= m.files.size() || !m.files[r.bx].open) {
                fail(invalid_handle);
                break;
            }
            DosFile &f = m.files[r.bx];
            // CX:DX is a signed distance: FFFFh:FFF6h is -10, which from the end of a 100-byte
            // file gives 90. The 64-bit sum lets the range test see results below 0 or beyond 32
            // bits. A position past the size is accepted, and read_file() then gives 0 bytes.
            int64_t offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
            int64_t base = r.al() == 0 ? 0 : r.al() == 1 ? f.position : f.size;
            if (r.al() > 2) {
                fail(0x01);
                break;
            }
            int64_t p = base + offset;
            if (p < 0 || p > 0xFFFFFFFFll) {
                fail(0x19); // seek error
                break;
            }
            f.position = uint32_t(p);
            r.ax = uint16_t(f.position);
            r.dx = uint16_t(f.position >> 16);
            break;
        }
        case 0x44:
            if (r.al() == 0 && r.bx < 5)
                r.dx = 0x80D3;
            else if (r.al() == 0 && r.bx < m.files.size() && m.files[r.bx].open)
                r.dx = 0x0000;
            else
                fail(invalid_handle);
            break;
        case 0x47:
            pokeb(r.ds, r.si, 0); // the root is the current directory
            break;
        case 0x4C:
            throw Terminated{r.al()};
        default:
            fail(0x01);
            break;
        }
    } catch (const Failure &f) {
        fail(f.dos_error);
    }
}

int dos_open(const char *name, int mode, int &handle)
{
    // The name goes near the top of the transfer segment, beyond the F000h bytes that dos_read()
    // fills from the bottom. It is cut to 127 characters so that its zero is among the 128 bytes
    // int21() looks at.
    size_t n = std::min<size_t>(std::strlen(name), 127);
    copy_in(transfer_segment, 0xFE00, name, n);
    pokeb(transfer_segment, uint16_t(0xFE00 + n), 0);
    Regs r;
    r.ax = uint16_t(0x3D00 | (mode & 0xFF));
    r.ds = transfer_segment;
    r.dx = 0xFE00;
    int86(0x21, r);
    if (r.carry)
        return r.ax;
    handle = r.ax;
    return 0;
}

int dos_read(int handle, void *buffer, unsigned count, unsigned &done)
{
    done = 0;
    auto *out = static_cast<uint8_t *>(buffer);
    while (done < count) {
        // One call takes a 16-bit count, so larger reads go in pieces of F000h: 100000 bytes are
        // 61440 and 38560.
        uint16_t piece = uint16_t(std::min(count - done, 0xF000u));
        Regs r;
        r.ax = 0x3F00;
        r.bx = uint16_t(handle);
        r.cx = piece;
        r.ds = transfer_segment;
        r.dx = 0;
        int86(0x21, r);
        if (r.carry)
            return r.ax;
        copy_out(transfer_segment, 0, out + done, r.ax);
        done += r.ax;
        // A short piece means the end of the file, so no further call is made.
        if (r.ax < piece)
            break;
    }
    return 0;
}

int dos_close(int handle)
{
    Regs r;
    r.ax = 0x3E00;
    r.bx = uint16_t(handle);
    int86(0x21, r);
    return r.carry ? r.ax : 0;
}

} // namespace dos
