// Kernel-space reads of the country file on the kernel's file calls.
#include "controller/country/country_file.h"

#include "linux24/kernel.h"

namespace
{
struct file *filp_of(country_file *f)
{
    return static_cast<struct file *>(f->handle);
}
} // namespace

extern "C" int country_file_open(country_file *f, const char *path)
{
    if (!path || !*path)
        return -ENOENT;
    // The file calls take kernel buffers only with the address limit raised.
    f->saved_limit = get_fs().seg;
    set_fs(get_ds());
    struct file *filp = filp_open(path, O_RDONLY, 0);
    if (!IS_ERR(filp) && (!filp->f_op || !filp->f_op->read)) {
        filp_close(filp, nullptr);
        filp = static_cast<struct file *>(ERR_PTR(-EINVAL));
    }
    if (IS_ERR(filp)) {
        set_fs(MAKE_MM_SEG(f->saved_limit));
        return static_cast<int>(PTR_ERR(filp));
    }
    f->handle = filp;
    return 0;
}

extern "C" long country_file_read(country_file *f, void *buf, unsigned long n)
{
    char *p = static_cast<char *>(buf);
    unsigned long got = 0;
    while (got < n) {
        const long r = filp_of(f)->f_op->read(filp_of(f), p + got, n - got, &filp_of(f)->f_pos);
        if (r < 0)
            return r;
        if (r == 0)
            break;
        got += static_cast<unsigned long>(r);
    }
    return static_cast<long>(got);
}

extern "C" int country_file_seek(country_file *f, unsigned long long pos)
{
    const loff_t want = static_cast<loff_t>(pos);
    if (filp_of(f)->f_op->llseek)
        return filp_of(f)->f_op->llseek(filp_of(f), want, 0) == want ? 0 : -EINVAL;
    filp_of(f)->f_pos = want;
    return 0;
}

extern "C" void country_file_close(country_file *f)
{
    filp_close(filp_of(f), nullptr);
    set_fs(MAKE_MM_SEG(f->saved_limit));
}

extern "C" void *country_vmalloc(unsigned long size)
{
    return vmalloc(size);
}
extern "C" void country_vfree(void *p)
{
    vfree(p);
}
