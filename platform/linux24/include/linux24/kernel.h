// The Linux 2.4 kernel interface as our kernel modules see it.
//
// The modules (cvmdm, cvamr, cvfax, pnpaudio) are i386 shared objects that
// run as user-space code on our kernel layer (platform/linux24).  This header
// is the only kernel header they include (tty drivers add linux24/tty.h); it
// gives the records, macros and calls the modules use, nothing more.
//
// Contexts, as on a uniprocessor 2.4 kernel without preemption: process
// context (module load/unload, tty callers, the event thread), bottom halves
// (timers, tasklets, the immediate queue) and hard interrupts.  One context
// runs at a time; interrupts and bottom halves are delivered when the running
// context sleeps or leaves the kernel, never in the middle of its code.
#ifndef MEROVIA_LINUX24_KERNEL_H
#define MEROVIA_LINUX24_KERNEL_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- basic types and errors ----------------------------------------------
typedef long long loff_t;
typedef unsigned int mode_t;
typedef int pid_t;
typedef unsigned int kdev_t;

#define EPERM 1
#define ENOENT 2
#define ESRCH 3
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define ENOEXEC 8
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define EINVAL 22
#define ENOSPC 28
#define ENOSYS 38
#define ERESTARTSYS 512
#define ENOIOCTLCMD 515

#define IS_ERR(p) ((unsigned long)(p) > (unsigned long)-1000L)
#define PTR_ERR(p) ((long)(p))
#define ERR_PTR(e) ((void *)(long)(e))

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)

// ---- modules ----------------------------------------------------------------
// Every module has one record, defined by the layer's module stub that
// linux24_add_module links in; the loader finds it and keeps the use count.
struct module {
    const char *name;
    volatile int usecount;
    unsigned long flags;
};
extern struct module __this_module;
#define THIS_MODULE (&__this_module)
#define MOD_VISITED 0x10
#define MOD_USED_ONCE 0x20
#define __MOD_INC_USE_COUNT(mod) ((mod)->usecount++, (mod)->flags |= MOD_VISITED | MOD_USED_ONCE)
#define __MOD_DEC_USE_COUNT(mod) ((mod)->usecount--, (mod)->flags |= MOD_VISITED)
#define MOD_INC_USE_COUNT __MOD_INC_USE_COUNT(THIS_MODULE)
#define MOD_DEC_USE_COUNT __MOD_DEC_USE_COUNT(THIS_MODULE)
#define MOD_IN_USE (THIS_MODULE->usecount != 0)
#define GET_USE_COUNT(mod) ((mod)->usecount)

// Module information lives in the ".modinfo" section as "key=value" texts,
// which the loader reads from the file.  MODULE_PARM(var, "i") or
// MODULE_PARM(var, "s") names a file-scope variable that insmod may set; the
// loader finds it in the module's symbol table.
#define LINUX24_CAT2(a, b) a##b
#define LINUX24_CAT(a, b) LINUX24_CAT2(a, b)
#define LINUX24_MODINFO(tag, text)                                                                 \
    static const char LINUX24_CAT(__modinfo_, LINUX24_CAT(tag, __LINE__))[]                        \
        __attribute__((section(".modinfo"), used, aligned(1))) = text
// The reference keeps the variable in memory: the compiler may not assume
// it keeps its initial value.
#define MODULE_PARM(var, type)                                                                     \
    LINUX24_MODINFO(parm_##var, "parm_" #var "=" type);                                            \
    static void *const __module_parm_ref_##var __attribute__((used)) = (void *)&var
#define MODULE_PARM_DESC(var, desc) LINUX24_MODINFO(parm_desc_##var, "parm_desc_" #var "=" desc)
#define MODULE_DESCRIPTION(desc) LINUX24_MODINFO(description, "description=" desc)
#define MODULE_AUTHOR(name) LINUX24_MODINFO(author, "author=" name)
#define MODULE_LICENSE(text) LINUX24_MODINFO(license, "license=" text)
// A generic information text "name=text" (configuration tools' hints).
#define MODULE_GENERIC_STRING(name, text) LINUX24_MODINFO(name, #name "=" text)
// The kernel release the module was built for.
#define MODULE_KERNEL_VERSION(release) LINUX24_MODINFO(kernel_version, "kernel_version=" release)
// Exports a device table to module tools: the table's address and the size
// of one record, under the names module tools look for.
#define MODULE_DEVICE_TABLE(type, name)                                                            \
    extern "C" const void *const __module_##type##_device_table                                    \
        __attribute__((used, visibility("default"))) = (name);                                     \
    extern "C" const unsigned long __module_##type##_device_size                                   \
        __attribute__((used, visibility("default"))) = sizeof((name)[0])

// EXPORT_SYMBOL(name) makes a C-linkage function or variable of a module
// visible to the modules loaded after it.  Modules are built with hidden
// visibility, so nothing else leaves the module.  Give it after a
// declaration and before the definition: clang ignores a visibility given
// after the definition.
#ifdef __cplusplus
#define EXPORT_SYMBOL(sym) extern "C" __typeof__(sym) sym __attribute__((visibility("default")))
#else
#define EXPORT_SYMBOL(sym) extern __typeof__(sym) sym __attribute__((visibility("default")))
#endif

int init_module(void) __attribute__((visibility("default")));
void cleanup_module(void) __attribute__((visibility("default")));

// Loads a module by name from the module folder; 0 when it is loaded.
int request_module(const char *name);
// Named pointers that modules publish for each other (Linux 2.4's
// inter-module registry): a module registers a pointer under a name with
// itself as owner and unregisters it before it leaves; another gets it,
// which holds the owner loaded (its use count), and puts it back.
// inter_module_get_request loads the named module first when the name is
// not registered yet.  Process context.
void inter_module_register(const char *name, struct module *owner, const void *data);
void inter_module_unregister(const char *name);
const void *inter_module_get(const char *name);
const void *inter_module_get_request(const char *name, const char *module);
void inter_module_put(const char *name);
// Starts a user-mode helper.  The layer starts no host program: it knows
// "/sbin/modprobe" "-r" NAME, which removes the module on the event thread.
int call_usermodehelper(char *path, char **argv, char **envp);

// ---- printk -------------------------------------------------------------
#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void console_print(const char *text);

// ---- text (the kernel's lib/string.c, lib/vsprintf.c, lib/ctype.c) ----------
// Kernel-side code (built with __KERNEL__) gets the kernel's names; the
// layer's own code and tests, which see the C library, call the formatter
// by its linux24_ name.
int linux24_vsprintf(char *buf, const char *fmt, va_list args);
int linux24_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int linux24_sprintf(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int linux24_snprintf(char *buf, size_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
unsigned long simple_strtoul(const char *cp, char **endp, unsigned int base);
long simple_strtol(const char *cp, char **endp, unsigned int base);
// Classes in _ctype: upper, lower, digit, control, punctuation, white
// space, hex digit, hard space.
#define LINUX24_CT_U 0x01
#define LINUX24_CT_L 0x02
#define LINUX24_CT_D 0x04
#define LINUX24_CT_C 0x08
#define LINUX24_CT_P 0x10
#define LINUX24_CT_S 0x20
#define LINUX24_CT_X 0x40
#define LINUX24_CT_SP 0x80
extern unsigned char _ctype[];

#ifdef __KERNEL__
void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *p, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
size_t strnlen(const char *s, size_t n);
char *strcpy(char *dst, const char *src);
char *strncpy(char *dst, const char *src, size_t n);
char *strcat(char *dst, const char *src);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *s, const char *sub);

// The kernel's formatter: %d %i %u %o %x %X %c %s %p %n with flags, width,
// precision and the h, l and L qualifiers; no floating point.
int vsprintf(char *buf, const char *fmt, va_list args) __asm__("linux24_vsprintf");
int vsnprintf(char *buf, size_t size, const char *fmt, va_list args) __asm__("linux24_vsnprintf");
int sprintf(char *buf, const char *fmt, ...) __asm__("linux24_sprintf")
    __attribute__((format(printf, 2, 3)));
int snprintf(char *buf, size_t size, const char *fmt, ...) __asm__("linux24_snprintf")
    __attribute__((format(printf, 3, 4)));

#define _U LINUX24_CT_U
#define _L LINUX24_CT_L
#define _D LINUX24_CT_D
#define _C LINUX24_CT_C
#define _P LINUX24_CT_P
#define _S LINUX24_CT_S
#define _X LINUX24_CT_X
#define _SP LINUX24_CT_SP
#define __ismask(x) (_ctype[(int)(unsigned char)(x)])
#define isalnum(c) ((__ismask(c) & (_U | _L | _D)) != 0)
#define isalpha(c) ((__ismask(c) & (_U | _L)) != 0)
#define iscntrl(c) ((__ismask(c) & (_C)) != 0)
#define isdigit(c) ((__ismask(c) & (_D)) != 0)
#define isgraph(c) ((__ismask(c) & (_P | _U | _L | _D)) != 0)
#define islower(c) ((__ismask(c) & (_L)) != 0)
#define isprint(c) ((__ismask(c) & (_P | _U | _L | _D | _SP)) != 0)
#define ispunct(c) ((__ismask(c) & (_P)) != 0)
#define isspace(c) ((__ismask(c) & (_S)) != 0)
#define isupper(c) ((__ismask(c) & (_U)) != 0)
#define isxdigit(c) ((__ismask(c) & (_D | _X)) != 0)
static inline unsigned char __tolower(unsigned char c)
{
    return isupper(c) ? c - 'A' + 'a' : c;
}
static inline unsigned char __toupper(unsigned char c)
{
    return islower(c) ? c - 'a' + 'A' : c;
}
#define tolower(c) __tolower(c)
#define toupper(c) __toupper(c)
#endif

// ---- lists ------------------------------------------------------------------
struct list_head {
    struct list_head *next, *prev;
};
#define LIST_HEAD_INIT(name)                                                                       \
    {                                                                                              \
        &(name), &(name)                                                                           \
    }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)
#define INIT_LIST_HEAD(ptr) ((ptr)->next = (ptr), (ptr)->prev = (ptr))

// ---- interrupt state ----------------------------------------------------------
// The flags word holds the interrupt-enable bit (0x200) as EFLAGS does.
unsigned long linux24_save_flags(void);
void linux24_restore_flags(unsigned long flags);
void linux24_cli(void);
void linux24_sti(void);
#define save_flags(x) ((x) = linux24_save_flags())
#define restore_flags(x) linux24_restore_flags(x)
#define cli() linux24_cli()
#define sti() linux24_sti()
#define local_irq_save(x) ((x) = linux24_save_flags(), linux24_cli())
#define local_irq_restore(x) linux24_restore_flags(x)
#define local_irq_disable() linux24_cli()
#define local_irq_enable() linux24_sti()

// Contexts: hard-interrupt and bottom-half nesting of the one processor.
unsigned int linux24_irq_count(void);
unsigned int linux24_bh_count(void);
#define in_irq() (linux24_irq_count() != 0)
#define in_interrupt() (linux24_irq_count() + linux24_bh_count() != 0)
void local_bh_disable(void);
void local_bh_enable(void);

// Spin locks on a uniprocessor only hold off interrupts or bottom halves.
typedef struct {
    int unused;
} spinlock_t;
#define SPIN_LOCK_UNLOCKED                                                                         \
    {                                                                                              \
        0                                                                                          \
    }
#define spin_lock_init(l) ((void)(l))
#define spin_lock(l) ((void)(l))
#define spin_unlock(l) ((void)(l))
#define spin_lock_irqsave(l, f) ((void)(l), local_irq_save(f))
#define spin_unlock_irqrestore(l, f) ((void)(l), local_irq_restore(f))
#define spin_lock_bh(l) ((void)(l), local_bh_disable())
#define spin_unlock_bh(l) ((void)(l), local_bh_enable())

// ---- processes -------------------------------------------------------------
#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2

#define KERNEL_DS 0xFFFFFFFFUL
#define USER_DS 0xC0000000UL
typedef struct {
    unsigned long seg;
} mm_segment_t;

struct task_struct {
    volatile long state;
    int sigpending;
    pid_t pid;
    mm_segment_t addr_limit;
    char comm[16];
};
struct task_struct *get_current(void);
#ifdef __KERNEL__
#define current get_current()
#endif
#define set_current_state(s) (get_current()->state = (s))
#define __set_current_state(s) (get_current()->state = (s))
#define signal_pending(p) ((p)->sigpending != 0)

void schedule(void);
// Sleeps for up to `timeout` jiffies in the state set before; answers the
// jiffies left when woken early.
signed long schedule_timeout(signed long timeout);
#define MAX_SCHEDULE_TIMEOUT 0x7FFFFFFFL

// Address limit for user copies: set_fs(KERNEL_DS) lets file reads take
// kernel buffers.
#define get_fs() (get_current()->addr_limit)
#define get_ds() MAKE_MM_SEG(KERNEL_DS)
#define set_fs(x) (get_current()->addr_limit = (x))
static inline mm_segment_t MAKE_MM_SEG(unsigned long s)
{
    mm_segment_t m;
    m.seg = s;
    return m;
}

// ---- time --------------------------------------------------------------------
#define HZ 100
extern volatile unsigned long jiffies;
#define time_after(a, b) ((long)(b) - (long)(a) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) ((long)(a) - (long)(b) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)

#ifdef __KERNEL__
struct timeval {
    long tv_sec;
    long tv_usec;
};
#else
#include <sys/time.h>
#endif
void do_gettimeofday(struct timeval *tv);
void __udelay(unsigned long usecs);
void __const_udelay(unsigned long xloops);
#define udelay(n) __udelay(n)
#define mdelay(n) __udelay((unsigned long)(n)*1000UL)

struct timer_list {
    struct list_head list;
    unsigned long expires;
    unsigned long data;
    void (*function)(unsigned long);
};
static inline void init_timer(struct timer_list *t)
{
    t->list.next = t->list.prev = NULL;
}
static inline int timer_pending(const struct timer_list *t)
{
    return t->list.next != NULL;
}
// Refuses (with a message) a timer that is pending already.
void add_timer(struct timer_list *timer);
int del_timer(struct timer_list *timer);
int mod_timer(struct timer_list *timer, unsigned long expires);
#define del_timer_sync(t) del_timer(t)

// ---- deferred work ---------------------------------------------------------
struct tq_struct {
    struct list_head list;
    unsigned long sync;
    void (*routine)(void *);
    void *data;
};
typedef struct list_head task_queue;
#define DECLARE_TASK_QUEUE(q) LIST_HEAD(q)
#define INIT_TQUEUE(t, r, d)                                                                       \
    ((t)->list.next = (t)->list.prev = NULL, (t)->sync = 0, (t)->routine = (r), (t)->data = (d))
extern task_queue tq_immediate;
// Queues a task once (a task already queued stays where it is); answers 1
// when it was queued now.
int queue_task(struct tq_struct *task, task_queue *list);
void run_task_queue(task_queue *list);
// The event thread: tasks run in order, in process context, and may sleep.
int schedule_task(struct tq_struct *task);
void flush_scheduled_tasks(void);

#define TIMER_BH 0
#define TQUEUE_BH 1
#define IMMEDIATE_BH 9
void mark_bh(int nr);

struct tasklet_struct {
    struct tasklet_struct *next;
    unsigned long state;
    int count;
    void (*func)(unsigned long);
    unsigned long data;
};
#define DECLARE_TASKLET(name, func, data) struct tasklet_struct name = {NULL, 0, 0, func, data}
void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data);
void __tasklet_schedule(struct tasklet_struct *t);
void __tasklet_hi_schedule(struct tasklet_struct *t);
#define tasklet_schedule(t) __tasklet_schedule(t)
#define tasklet_hi_schedule(t) __tasklet_hi_schedule(t)
void tasklet_kill(struct tasklet_struct *t);
void tasklet_disable(struct tasklet_struct *t);
void tasklet_enable(struct tasklet_struct *t);

// ---- hard interrupts ----------------------------------------------------------
struct pt_regs;
#define SA_INTERRUPT 0x20000000
#define SA_SHIRQ 0x04000000
int request_irq(unsigned int irq, void (*handler)(int, void *, struct pt_regs *),
                unsigned long flags, const char *name, void *dev_id);
void free_irq(unsigned int irq, void *dev_id);

// ---- wait queues and semaphores -------------------------------------------
struct __wait_queue {
    struct task_struct *task;
    struct list_head task_list;
};
typedef struct __wait_queue wait_queue_t;
typedef struct {
    struct list_head task_list;
} wait_queue_head_t;
#define DECLARE_WAIT_QUEUE_HEAD(name) wait_queue_head_t name = {LIST_HEAD_INIT(name.task_list)}
static inline void init_waitqueue_head(wait_queue_head_t *q)
{
    INIT_LIST_HEAD(&q->task_list);
}
#define init_waitqueue_entry(w, t)                                                                 \
    ((w)->task = (t), (w)->task_list.next = (w)->task_list.prev = NULL)
#define DECLARE_WAITQUEUE(name, tsk) wait_queue_t name = {tsk, {NULL, NULL}}
static inline int waitqueue_active(wait_queue_head_t *q)
{
    return q->task_list.next != &q->task_list;
}
void add_wait_queue(wait_queue_head_t *q, wait_queue_t *wait);
void remove_wait_queue(wait_queue_head_t *q, wait_queue_t *wait);
void interruptible_sleep_on(wait_queue_head_t *q);
long interruptible_sleep_on_timeout(wait_queue_head_t *q, long timeout);
void sleep_on(wait_queue_head_t *q);
void __wake_up(wait_queue_head_t *q, unsigned int mode, int nr);
#define wake_up(q) __wake_up(q, TASK_INTERRUPTIBLE | TASK_UNINTERRUPTIBLE, 1)
#define wake_up_interruptible(q) __wake_up(q, TASK_INTERRUPTIBLE, 1)

struct semaphore {
    int count;
    wait_queue_head_t wait;
};
static inline void sema_init(struct semaphore *s, int count)
{
    s->count = count;
    init_waitqueue_head(&s->wait);
}
#define init_MUTEX(s) sema_init(s, 1)
#define init_MUTEX_LOCKED(s) sema_init(s, 0)
void down(struct semaphore *s);
int down_interruptible(struct semaphore *s);
int down_trylock(struct semaphore *s);
void up(struct semaphore *s);

// ---- memory ------------------------------------------------------------------
#define GFP_ATOMIC 0x20
#define GFP_KERNEL 0x1f0
#define GFP_USER GFP_KERNEL
#define GFP_DMA 0x01
#define __GFP_HIGHMEM 0x02
#define PAGE_SIZE 4096UL
#define PAGE_SHIFT 12
#define PAGE_KERNEL 0x63
// Largest block kmalloc gives, as on the original kernel.
#define KMALLOC_MAX_SIZE 131072
void *kmalloc(size_t size, int flags);
void kfree(const void *p);
unsigned long __get_free_pages(int gfp, unsigned int order);
unsigned long get_zeroed_page(int gfp);
void free_pages(unsigned long addr, unsigned int order);
#define __get_free_page(gfp) __get_free_pages((gfp), 0)
#define free_page(addr) free_pages((addr), 0)
void *__vmalloc(unsigned long size, int gfp, unsigned long prot);
#define vmalloc(size) __vmalloc((size), GFP_KERNEL | __GFP_HIGHMEM, PAGE_KERNEL)
void vfree(void *p);

// ---- user copies ---------------------------------------------------------------
// Both answer the number of bytes not copied (0 on success).
unsigned long __generic_copy_from_user(void *to, const void *from, unsigned long n);
unsigned long __generic_copy_to_user(void *to, const void *from, unsigned long n);
#define copy_from_user(to, from, n) __generic_copy_from_user((to), (from), (n))
#define copy_to_user(to, from, n) __generic_copy_to_user((to), (from), (n))
#define get_user(x, ptr)                                                                           \
    __extension__({                                                                                \
        __typeof__(*(ptr)) __gu_v;                                                                 \
        int __gu_r = __generic_copy_from_user(&__gu_v, (ptr), sizeof(__gu_v)) ? -EFAULT : 0;       \
        (x) = __gu_r ? (__typeof__(*(ptr)))0 : __gu_v;                                             \
        __gu_r;                                                                                    \
    })
#define put_user(x, ptr)                                                                           \
    __extension__({                                                                                \
        __typeof__(*(ptr)) __pu_v = (x);                                                           \
        __generic_copy_to_user((ptr), &__pu_v, sizeof(__pu_v)) ? -EFAULT : 0;                      \
    })

// ---- files (kernel-space reads) -------------------------------------------------
struct file;
struct inode;
struct file_operations {
    loff_t (*llseek)(struct file *, loff_t, int);
    long (*read)(struct file *, char *, size_t, loff_t *);
    long (*write)(struct file *, const char *, size_t, loff_t *);
};
struct file {
    const struct file_operations *f_op;
    loff_t f_pos;
    unsigned int f_flags;
    mode_t f_mode;
    void *private_data;
};
#define O_RDONLY 00
#define O_WRONLY 01
#define O_RDWR 02
#define O_NONBLOCK 04000
#define O_NDELAY O_NONBLOCK
// Answers the file or an error pointer (IS_ERR).
struct file *filp_open(const char *name, int flags, int mode);
int filp_close(struct file *filp, void *id);
int kernel_read(struct file *file, unsigned long offset, char *addr, unsigned long count);

// ---- floating point -------------------------------------------------------------
// The processor's control register 0 as kernel code sees it: only the
// task-switched bit (TS, 8) is kept.  Float sections clear it and set it
// again; the layer checks that every context leaves it as it found it.
#define X86_CR0_TS 0x8
unsigned long linux24_read_cr0(void);
void linux24_write_cr0(unsigned long cr0);
#define read_cr0() linux24_read_cr0()
#define write_cr0(x) linux24_write_cr0(x)
#define clts() linux24_write_cr0(linux24_read_cr0() & ~X86_CR0_TS)
#define stts() linux24_write_cr0(linux24_read_cr0() | X86_CR0_TS)

#ifdef __cplusplus
}
#endif

#endif
