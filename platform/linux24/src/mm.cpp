// Kernel memory (kmalloc, pages, vmalloc), user copies with fault
// injection, kernel-space file reads and the float unit's CR0.
#include "core.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace linux24::detail
{

namespace
{

std::atomic<unsigned long> n_kernel{0}, n_atomic{0}, n_live{0};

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

bool allocation_allowed(int gfp)
{
    if ((gfp & GFP_KERNEL) == GFP_KERNEL && linux24_irq_count() + linux24_bh_count() != 0)
        report_fault("sleeping allocation in interrupt context");
    if ((gfp & GFP_KERNEL) == GFP_KERNEL)
        ++n_kernel;
    else
        ++n_atomic;
    return !alloc_faults.fire();
}

} // namespace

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
    if (!allocation_allowed(flags) || size > KMALLOC_MAX_SIZE)
        return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p)
        ++n_live;
    return p;
}

void kfree(const void *p)
{
    if (!p)
        return;
    --n_live;
    std::free(const_cast<void *>(p));
}

unsigned long __get_free_pages(int gfp, unsigned int order)
{
    if (order > 9 || !allocation_allowed(gfp))
        return 0;
    void *p = std::aligned_alloc(PAGE_SIZE, PAGE_SIZE << order);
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

void free_pages(unsigned long addr, unsigned int order)
{
    (void)order;
    if (!addr)
        return;
    --n_live;
    std::free(reinterpret_cast<void *>(addr));
}

void *__vmalloc(unsigned long size, int gfp, unsigned long prot)
{
    (void)prot;
    if (in_interrupt())
        report_fault("vmalloc in interrupt context");
    if (!size || !allocation_allowed(gfp))
        return nullptr;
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
    int fd = ::open(name, (flags & O_ACCMODE) | O_CLOEXEC, mode);
    if (fd < 0)
        return (struct file *)ERR_PTR(-errno);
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

int kernel_read(struct file *file, unsigned long offset, char *addr, unsigned long count)
{
    mm_segment_t old = get_fs();
    set_fs(get_ds());
    loff_t pos = (loff_t)offset;
    long r = file->f_op->read(file, addr, count, &pos);
    set_fs(old);
    return (int)r;
}

// ---- float unit ------------------------------------------------------------

unsigned long linux24_read_cr0(void)
{
    return cpu().cr0;
}

void linux24_write_cr0(unsigned long cr0)
{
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

AllocStats alloc_stats()
{
    return AllocStats{n_kernel.load(), n_atomic.load(), n_live.load()};
}

} // namespace linux24
