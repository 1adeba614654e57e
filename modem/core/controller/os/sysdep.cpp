// OS services of the modem core over the Linux 2.4 kernel.
#include "linux24/kernel.h"

#include "controller/os/sysdep.h"

// What the module exports to the modules loaded after it, declared before
// the definitions: a visibility given after a definition is ignored by
// some compilers.
EXPORT_SYMBOL(sysdep_malloc);
EXPORT_SYMBOL(sysdep_free);
EXPORT_SYMBOL(sysdep_memset);
EXPORT_SYMBOL(sysdep_memcpy);
EXPORT_SYMBOL(sysdep_memcmp);
EXPORT_SYMBOL(sysdep_memchr);
EXPORT_SYMBOL(sysdep_init_task);
EXPORT_SYMBOL(sysdep_schedule_task);
EXPORT_SYMBOL(sysdep_schedule_event);
EXPORT_SYMBOL(sysdep_cancel_task);
EXPORT_SYMBOL(sysdep_free_task);
EXPORT_SYMBOL(sysdep_init_timer);
EXPORT_SYMBOL(sysdep_add_timer);
EXPORT_SYMBOL(sysdep_del_timer);
EXPORT_SYMBOL(sysdep_free_timer);
EXPORT_SYMBOL(sysdep_sleep);
EXPORT_SYMBOL(sysdep_get_utime);
EXPORT_SYMBOL(sysdep_save_flags);
EXPORT_SYMBOL(sysdep_cli);
EXPORT_SYMBOL(sysdep_restore_flags);
EXPORT_SYMBOL(sysdep_strlen);
EXPORT_SYMBOL(sysdep_strcpy);
EXPORT_SYMBOL(sysdep_strncpy);
EXPORT_SYMBOL(sysdep_strcat);
EXPORT_SYMBOL(sysdep_strcmp);
EXPORT_SYMBOL(sysdep_strncmp);
EXPORT_SYMBOL(sysdep_strstr);
EXPORT_SYMBOL(sysdep_strchr);
EXPORT_SYMBOL(sysdep_atoi);
EXPORT_SYMBOL(sysdep_isdigit);
EXPORT_SYMBOL(sysdep_toupper);
EXPORT_SYMBOL(sysdep_tolower);
EXPORT_SYMBOL(sysdep_vsprintf);
EXPORT_SYMBOL(sysdep_sprintf);
EXPORT_SYMBOL(sysdep_request_module);
EXPORT_SYMBOL(sysdep_remove_module);

namespace
{

// The allocation mode the current context allows: bottom halves and
// interrupt handlers must not sleep.
int gfp_for_context()
{
    return in_interrupt() ? GFP_ATOMIC : GFP_KERNEL;
}

inline unsigned char low8(int c)
{
    return static_cast<unsigned char>(c & 0xff);
}

// The argument vector of the module-removal helper.  One static vector is
// shared by all calls; the callers serialise them.
char modprobe_path[] = "/sbin/modprobe";
char modprobe_remove[] = "-r";
char *modprobe_argv[] = {modprobe_path, modprobe_remove, nullptr, nullptr};
char *modprobe_envp[] = {nullptr};

} // namespace

extern "C" {

// ---- memory ------------------------------------------------------------------

void *sysdep_malloc(unsigned long size)
{
    return kmalloc(size, gfp_for_context());
}

void sysdep_free(void *p)
{
    kfree(p);
}

void *sysdep_memset(void *p, int c, unsigned long n)
{
    unsigned char *d = static_cast<unsigned char *>(p);
    unsigned char v = low8(c);
    for (unsigned long i = 0; i < n; ++i)
        d[i] = v;
    return p;
}

void *sysdep_memcpy(void *dst, const void *src, unsigned long n)
{
    unsigned char *d = static_cast<unsigned char *>(dst);
    const unsigned char *s = static_cast<const unsigned char *>(src);
    // 4-byte words first, then a 2-byte and a 1-byte rest.  The word moves
    // go through __builtin_memcpy so that unaligned buffers are fine.
    for (; n >= 4; n -= 4, d += 4, s += 4)
        __builtin_memcpy(d, s, 4);
    if (n & 2) {
        __builtin_memcpy(d, s, 2);
        d += 2;
        s += 2;
    }
    if (n & 1)
        *d = *s;
    return dst;
}

int sysdep_memcmp(const void *a, const void *b, unsigned long n)
{
    const unsigned char *x = static_cast<const unsigned char *>(a);
    const unsigned char *y = static_cast<const unsigned char *>(b);
    for (unsigned long i = 0; i < n; ++i)
        if (x[i] != y[i])
            return static_cast<int>(x[i]) - static_cast<int>(y[i]);
    return 0;
}

void *sysdep_memchr(const void *p, int c, unsigned long n)
{
    const unsigned char *s = static_cast<const unsigned char *>(p);
    unsigned char v = low8(c);
    for (unsigned long i = 0; i < n; ++i)
        if (s[i] == v)
            return const_cast<unsigned char *>(s + i);
    return nullptr;
}

// ---- tasks ----------------------------------------------------------------------

sysdep_task *sysdep_init_task(sysdep_task_routine routine, void *data)
{
    tq_struct *t = static_cast<tq_struct *>(sysdep_malloc(sizeof(tq_struct)));
    if (!t)
        return nullptr;
    sysdep_memset(t, 0, sizeof *t);
    t->routine = routine;
    t->data = data;
    return t;
}

int sysdep_schedule_task(sysdep_task *task)
{
    if (!task)
        return 0;
    return schedule_task(task);
}

int sysdep_schedule_event(sysdep_task *task, void *data)
{
    if (!task)
        return 0;
    task->data = data;
    return schedule_task(task);
}

void sysdep_cancel_task(sysdep_task *task)
{
    // A queued task cannot be withdrawn from the event thread; its owner
    // lets it run.
    (void)task;
}

void sysdep_free_task(sysdep_task *task)
{
    if (task)
        kfree(task);
}

// ---- timers ---------------------------------------------------------------------

sysdep_timer *sysdep_init_timer(sysdep_timer_function function, unsigned long data)
{
    timer_list *t = static_cast<timer_list *>(sysdep_malloc(sizeof(timer_list)));
    if (!t)
        return nullptr;
    sysdep_memset(t, 0, sizeof *t);
    init_timer(t);
    t->function = function;
    t->data = data;
    return t;
}

int sysdep_add_timer(sysdep_timer *timer, unsigned long ms)
{
    if (!timer)
        return -1;
    // ms * HZ / 1000 rounded down, without the overflow of the product.
    timer->expires = jiffies + ms / (1000 / HZ);
    add_timer(timer);
    return 0;
}

int sysdep_del_timer(sysdep_timer *timer)
{
    if (!timer)
        return 0;
    return del_timer(timer);
}

void sysdep_free_timer(sysdep_timer *timer)
{
    if (!timer)
        return;
    if (timer_pending(timer))
        del_timer(timer);
    kfree(timer);
}

// ---- sleep and time ---------------------------------------------------------------

void sysdep_sleep(unsigned long ms)
{
    set_current_state(TASK_INTERRUPTIBLE);
    schedule_timeout(static_cast<signed long>(ms / (1000 / HZ)));
}

unsigned int sysdep_get_utime(void)
{
    struct timeval tv;
    do_gettimeofday(&tv);
    // 32-bit microseconds: wraps about every 71 minutes.
    return static_cast<unsigned int>(tv.tv_sec) * 1000000u + static_cast<unsigned int>(tv.tv_usec);
}

// ---- interrupt state ----------------------------------------------------------------

void sysdep_save_flags(unsigned long *flags)
{
    save_flags(*flags);
}

void sysdep_cli(void)
{
    cli();
}

void sysdep_restore_flags(unsigned long *flags)
{
    restore_flags(*flags);
}

// ---- text ---------------------------------------------------------------------------

unsigned long sysdep_strlen(const char *s)
{
    unsigned long n = 0;
    while (s[n])
        ++n;
    return n;
}

char *sysdep_strcpy(char *dst, const char *src)
{
    char *d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

char *sysdep_strncpy(char *dst, const char *src, unsigned long n)
{
    unsigned long i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = '\0';
    return dst;
}

char *sysdep_strcat(char *dst, const char *src)
{
    sysdep_strcpy(dst + sysdep_strlen(dst), src);
    return dst;
}

int sysdep_strcmp(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
}

int sysdep_strncmp(const char *a, const char *b, unsigned long n)
{
    for (; n > 0; --n, ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            break;
    }
    return 0;
}

char *sysdep_strstr(const char *s, const char *sub)
{
    unsigned long l2 = sysdep_strlen(sub);
    if (!l2)
        return const_cast<char *>(s);
    unsigned long l1 = sysdep_strlen(s);
    while (l1 >= l2) {
        l1--;
        if (!sysdep_memcmp(s, sub, l2))
            return const_cast<char *>(s);
        s++;
    }
    return nullptr;
}

char *sysdep_strchr(const char *s, int c)
{
    char v = static_cast<char>(c);
    for (; *s != v; ++s)
        if (*s == '\0')
            return nullptr;
    return const_cast<char *>(s);
}

int sysdep_atoi(const char *s)
{
    // Negated in unsigned arithmetic: signed 32 bits, wrapping.
    if (*s == '-')
        return static_cast<int>(0u - static_cast<unsigned>(simple_strtoul(s + 1, nullptr, 0)));
    return static_cast<int>(simple_strtoul(s, nullptr, 0));
}

int sysdep_isdigit(int c)
{
    return isdigit(low8(c)) ? 1 : 0;
}

int sysdep_toupper(int c)
{
    return toupper(low8(c));
}

int sysdep_tolower(int c)
{
    return tolower(low8(c));
}

int sysdep_vsprintf(char *buf, const char *fmt, va_list args)
{
    return vsprintf(buf, fmt, args);
}

int sysdep_sprintf(char *buf, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vsprintf(buf, fmt, args);
    va_end(args);
    return n;
}

// ---- modules ------------------------------------------------------------------------

int sysdep_request_module(const char *name)
{
    return request_module(name);
}

int sysdep_remove_module(const char *name)
{
    modprobe_argv[2] = const_cast<char *>(name);
    return call_usermodehelper(modprobe_argv[0], modprobe_argv, modprobe_envp);
}

} // extern "C"
