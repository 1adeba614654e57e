// Kernel memory (kmalloc, pages, vmalloc), user copies with fault
// injection, kernel-space file reads and the float unit's CR0.
#include "core.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

#include "linux24/machine.h"
#include "linux24/pci.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LINUX24_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define LINUX24_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define LINUX24_POISON(p, n) ((void)(p), (void)(n))
#define LINUX24_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace linux24::detail
{

namespace
{

// n_kernel and n_atomic count requests by kind, those refused by injection included; n_live counts
// blocks handed out and not yet freed.
std::atomic<unsigned long> n_kernel{0}, n_atomic{0}, n_live{0};

// After `skip` calls that pass, the next `count` calls of fire() report a fault. set(2, 1) lets
// one call pass, fails the next two, then lets calls pass until it is set again.
struct Injection {
    std::mutex m;
    unsigned skip = 0;
    unsigned count = 0;
    bool fire()
    {
        std::lock_guard<std::mutex> g(m);
        if (count == 0)
            return false;
        if (skip > 0) {
            --skip;
            return false;
        }
        --count;
        return true;
    }
    void set(unsigned c, unsigned s)
    {
        std::lock_guard<std::mutex> g(m);
        count = c;
        skip = s;
    }
};
Injection alloc_faults, copy_faults;

// Gate shared by kmalloc, __get_free_pages and __vmalloc: counts the request, then lets the
// injection decide. A sleeping request in interrupt context is reported but not refused for that.
bool allocation_allowed(int gfp)
{
    // Every bit of GFP_KERNEL must be set; a plain nonzero test would also match flags that share
    // only some of them.
    if ((gfp & GFP_KERNEL) == GFP_KERNEL && linux24_irq_count() + linux24_bh_count() != 0)
        report_fault("sleeping allocation in interrupt context");
    if ((gfp & GFP_KERNEL) == GFP_KERNEL)
        ++n_kernel;
    else
        ++n_atomic;
    return !alloc_faults.fire();
}

// With a machine attached, kmalloc and pages come from its RAM: one block
// of host memory whose offsets are physical addresses from kRamBase on, so
// that devices can reach what drivers hand them.  First fit, with a poisoned
// gap after each block so that overruns show under the address sanitizer.
struct Arena {
    std::mutex m;
    char *base = nullptr;
    size_t size = 0;
    // No two free blocks touch: release() merges neighbours, and alloc() leaves a used block
    // between the pieces it splits.
    std::map<size_t, size_t> free_blocks; // offset -> length
    struct Used {
        size_t length;    // the block taken, gap included
        size_t requested; // what the caller asked for
    };
    // Keyed by start offset. Together with free_blocks this covers the whole arena without
    // overlap.
    std::map<size_t, Used> used;

    static constexpr size_t kGap = 16;

    // Lets kfree and free_pages choose between the arena and the host heap; false whenever no
    // arena is set up.
    bool owns(const void *p) const
    {
        auto c = static_cast<const char *>(p);
        return base && c >= base && c < base + size;
    }

    // `align` must be a power of two for the mask below. Returns null when no free block has room.
    void *alloc(size_t n, size_t align)
    {
        std::lock_guard<std::mutex> g(m);
        // Adds the gap and rounds up to 16, so n = 100 takes 128 bytes and n = 0 takes 32.
        size_t want = ((n ? n : 1) + kGap + 15) & ~size_t(15);
        for (auto it = free_blocks.begin(); it != free_blocks.end(); ++it) {
            // Aligning the offset aligns the address too, since mmap returns a page-aligned base.
            // A free block at 4112 with align 4096 starts at 8192, and the 4080 bytes before it
            // stay free.
            size_t start = (it->first + align - 1) & ~(align - 1);
            size_t end = it->first + it->second;
            if (start + want > end)
                continue;
            size_t off = it->first;
            free_blocks.erase(it);
            if (start > off)
                free_blocks[off] = start - off;
            if (start + want < end)
                free_blocks[start + want] = end - (start + want);
            used[start] = Used{want, n};
            // Only the n requested bytes become usable; the rounding and the gap stay poisoned.
            LINUX24_UNPOISON(base + start, n);
            return base + start;
        }
        return nullptr;
    }

    void release(const void *p)
    {
        std::lock_guard<std::mutex> g(m);
        size_t off = static_cast<size_t>(static_cast<const char *>(p) - base);
        // Only the exact start of a used block matches. A pointer into its middle, or one already
        // released, is reported and changes nothing.
        auto u = used.find(off);
        if (u == used.end()) {
            report_fault("kfree of a block that was not allocated");
            return;
        }
        size_t len = u->second.length;
        LINUX24_POISON(base + off, len);
        used.erase(u);
        // Merges with the free neighbours. Releasing 128 bytes at 256 with 64 free at 384 gives
        // 192; a free block of 256 at 0 then grows to 448.
        auto next = free_blocks.lower_bound(off);
        if (next != free_blocks.end() && next->first == off + len) {
            len += next->second;
            free_blocks.erase(next);
        }
        auto prev = free_blocks.lower_bound(off);
        if (prev != free_blocks.begin()) {
            --prev;
            if (prev->first + prev->second == off) {
                prev->second += len;
                return;
            }
        }
        free_blocks[off] = len;
    }

    // The range [off, off+n) lies inside one allocated block.
    bool allocated(size_t off, size_t n)
    {
        std::lock_guard<std::mutex> g(m);
        // The first block that starts above off; the one before it is the only one that can hold
        // off. The end is tested against the requested size, so the gap does not count as
        // allocated.
        auto u = used.upper_bound(off);
        if (u == used.begin())
            return false;
        --u;
        return off >= u->first && off + n <= u->first + u->second.requested;
    }

    void setup(size_t bytes)
    {
        bytes = (bytes + PAGE_SIZE - 1) & ~(PAGE_SIZE - 1);
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // base stays null on failure, so allocations then come from the host heap.
        if (p == MAP_FAILED) {
            report_fault("no memory for the machine's RAM");
            return;
        }
        base = static_cast<char *>(p);
        size = bytes;
        free_blocks.clear();
        used.clear();
        free_blocks[0] = bytes;
        LINUX24_POISON(base, size);
    }

    void teardown()
    {
        if (!base)
            return;
        // Done before the unmapping, so that a later mapping at these addresses does not inherit
        // the poison.
        LINUX24_UNPOISON(base, size);
        munmap(base, size);
        base = nullptr;
        size = 0;
        free_blocks.clear();
        used.clear();
    }
};
Arena arena;

} // namespace

// Replaces the arena, so pointers into the old one are dead afterwards. A null machine only
// detaches.
void memory_attach(Machine *m)
{
    arena.teardown();
    if (m)
        arena.setup(m->ram_bytes());
}

// n_live keeps its value: blocks still held will lower it when they are freed.
void memory_reset()
{
    alloc_faults.set(0, 0);
    copy_faults.set(0, 0);
    n_kernel = 0;
    n_atomic = 0;
}

} // namespace linux24::detail

using namespace linux24::detail;

extern "C" {

void *kmalloc(size_t size, int flags)
{
    // The gate is asked first, so an oversized request is still counted and can use up an injected
    // fault.
    if (!allocation_allowed(flags) || size > KMALLOC_MAX_SIZE)
        return nullptr;
    // A zero size still takes a byte, so success is never mistaken for failure.
    void *p = arena.base ? arena.alloc(size, 16) : std::malloc(size ? size : 1);
    if (p)
        ++n_live;
    return p;
}

void kfree(const void *p)
{
    if (!p)
        return;
    --n_live;
    if (arena.owns(p))
        arena.release(p);
    else
        std::free(const_cast<void *>(p));
}

// Returns 0 on failure. An order above 9 is refused before the gate, so it is neither counted nor
// charged to the injection.
unsigned long __get_free_pages(int gfp, unsigned int order)
{
    if (order > 9 || !allocation_allowed(gfp))
        return 0;
    void *p = arena.base ? arena.alloc(PAGE_SIZE << order, PAGE_SIZE)
                         : std::aligned_alloc(PAGE_SIZE, PAGE_SIZE << order);
    if (p)
        ++n_live;
    return reinterpret_cast<unsigned long>(p);
}

unsigned long get_zeroed_page(int gfp)
{
    unsigned long p = __get_free_pages(gfp, 0);
    if (p)
        std::memset(reinterpret_cast<void *>(p), 0, PAGE_SIZE);
    return p;
}

// `order` is not needed: the arena and the host heap each know the block's length from its start.
void free_pages(unsigned long addr, unsigned int order)
{
    (void)order;
    if (!addr)
        return;
    --n_live;
    if (arena.owns(reinterpret_cast<void *>(addr)))
        arena.release(reinterpret_cast<void *>(addr));
    else
        std::free(reinterpret_cast<void *>(addr));
}

void *__vmalloc(unsigned long size, int gfp, unsigned long prot)
{
    (void)prot;
    if (in_interrupt())
        report_fault("vmalloc in interrupt context");
    if (!size || !allocation_allowed(gfp))
        return nullptr;
    // Comes from the host heap even with a machine attached, so virt_to_phys has no bus address
    // for it and vfree need not ask the arena.
    void *p = std::malloc(size);
    if (p)
        ++n_live;
    return p;
}

void vfree(void *p)
{
    if (!p)
        return;
    --n_live;
    std::free(p);
}

// Returns the number of bytes not copied: 0 on success, n on a fault. There are no partial copies.
unsigned long __generic_copy_from_user(void *to, const void *from, unsigned long n)
{
    // With the address limit at KERNEL_DS the "user" buffer is kernel memory
    // and cannot fault.
    if (get_current()->addr_limit.seg != KERNEL_DS && copy_faults.fire()) {
        std::memset(to, 0, n);
        return n;
    }
    if (!from && n)
        return n;
    std::memcpy(to, from, n);
    return 0;
}

unsigned long __generic_copy_to_user(void *to, const void *from, unsigned long n)
{
    if (get_current()->addr_limit.seg != KERNEL_DS && copy_faults.fire())
        return n;
    if (!to && n)
        return n;
    std::memcpy(to, from, n);
    return 0;
}

// ---- files ----------------------------------------------------------------

struct host_file {
    // Must stay the first member: host_of() casts a struct file pointer straight to its host_file.
    struct file f;
    int fd;
};

static host_file *host_of(struct file *f)
{
    return reinterpret_cast<host_file *>(f);
}

static loff_t file_llseek(struct file *f, loff_t off, int origin)
{
    off_t r = ::lseek(host_of(f)->fd, (off_t)off, origin);
    if (r < 0)
        return -EINVAL;
    f->f_pos = r;
    return r;
}

static long file_read(struct file *f, char *buf, size_t count, loff_t *pos)
{
    if (get_current()->addr_limit.seg != KERNEL_DS && copy_faults.fire())
        return -EFAULT;
    // pread leaves the descriptor's own offset alone; the position moves by the bytes actually
    // read, so a short read moves it less.
    ssize_t r = ::pread(host_of(f)->fd, buf, count, (off_t)*pos);
    if (r < 0)
        return -EIO;
    *pos += r;
    return r;
}

static long file_write(struct file *f, const char *buf, size_t count, loff_t *pos)
{
    ssize_t r = ::pwrite(host_of(f)->fd, buf, count, (off_t)*pos);
    if (r < 0)
        return -EIO;
    *pos += r;
    return r;
}

static const struct file_operations host_file_ops = {file_llseek, file_read, file_write};

struct file *filp_open(const char *name, int flags, int mode)
{
    if (!name || !*name)
        return (struct file *)ERR_PTR(-ENOENT);
    // Only the access mode is passed on, so flags such as O_CREAT and O_TRUNC have no effect.
    int fd = ::open(name, (flags & O_ACCMODE) | O_CLOEXEC, mode);
    if (fd < 0)
        return (struct file *)ERR_PTR(-errno);
    // An open file counts as a live block until filp_close, and an injected allocation fault can
    // make the open fail.
    auto *h = static_cast<host_file *>(kmalloc(sizeof(host_file), GFP_KERNEL));
    if (!h) {
        ::close(fd);
        return (struct file *)ERR_PTR(-ENOMEM);
    }
    std::memset(h, 0, sizeof *h);
    h->fd = fd;
    h->f.f_op = &host_file_ops;
    h->f.f_flags = (unsigned)flags;
    h->f.f_mode = (unsigned)mode;
    return &h->f;
}

int filp_close(struct file *filp, void *id)
{
    (void)id;
    if (!filp || IS_ERR(filp))
        return -EBADF;
    host_file *h = host_of(filp);
    ::close(h->fd);
    kfree(h);
    return 0;
}

// Raises the address limit for the read, so `addr` may be kernel memory and no copy fault is
// injected, then restores the caller's limit. The position is local, so f_pos does not move.
int kernel_read(struct file *file, unsigned long offset, char *addr, unsigned long count)
{
    mm_segment_t old = get_fs();
    set_fs(get_ds());
    loff_t pos = (loff_t)offset;
    long r = file->f_op->read(file, addr, count, &pos);
    set_fs(old);
    return (int)r;
}

// ---- bus addresses --------------------------------------------------------

unsigned long virt_to_phys(volatile void *address)
{
    const void *p = const_cast<const void *>(address);
    if (!arena.base)
        return reinterpret_cast<unsigned long>(p);
    // Memory outside the arena, such as a vmalloc block, has no bus address and gives 0.
    if (!arena.owns(p))
        return 0;
    return linux24::kRamBase + (unsigned long)(static_cast<const char *>(p) - arena.base);
}

void *phys_to_virt(unsigned long address)
{
    if (!arena.base)
        return reinterpret_cast<void *>(address);
    // The lower bound is tested first, since the unsigned subtraction would wrap below kRamBase.
    if (address < linux24::kRamBase || address - linux24::kRamBase >= arena.size)
        return nullptr;
    return arena.base + (address - linux24::kRamBase);
}

// ---- float unit ------------------------------------------------------------

unsigned long linux24_read_cr0(void)
{
    return cpu().cr0;
}

void linux24_write_cr0(unsigned long cr0)
{
    // Only the TS bit is stored; other bits written are dropped.
    cpu().cr0 = cr0 & X86_CR0_TS;
}

} // extern "C"

namespace linux24
{

void fail_user_copies(unsigned int count, unsigned int skip)
{
    copy_faults.set(count, skip);
}

void fail_allocations(unsigned int count, unsigned int skip)
{
    alloc_faults.set(count, skip);
}

void *phys_to_host(uint32_t phys, size_t length)
{
    if (!arena.base || phys < kRamBase)
        return nullptr;
    size_t off = phys - kRamBase;
    // Testing off first keeps size - off from wrapping. A zero length is checked as one byte, so
    // the address must still lie in an allocated block.
    if (off >= arena.size || length > arena.size - off ||
        !arena.allocated(off, length ? length : 1))
        return nullptr;
    return arena.base + off;
}

AllocStats alloc_stats()
{
    // The counters are loaded one after another, so allocations running meanwhile can fall between
    // them.
    return AllocStats{n_kernel.load(), n_atomic.load(), n_live.load()};
}

} // namespace linux24
