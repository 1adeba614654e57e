// OS services of the modem core: the only layer between the modem modules
// and the kernel for memory, deferred work, timers, sleeping, time,
// interrupt flags, text functions and module loading.  cvmdm exports every
// function here, so the card driver and the fax module share one layer.
//
// Contexts: every function may be called in any context (process, event
// thread, bottom half, interrupt) except sysdep_sleep, sysdep_request_module
// and sysdep_remove_module, which need process context.  Allocation picks
// the atomic mode by itself in interrupt and bottom-half context.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_OS_SYSDEP_H
#define MEROVIA_MODEM_CORE_CONTROLLER_OS_SYSDEP_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

// Deferred work: a task runs on the kernel's event thread, in process
// context, with the argument it was created or last scheduled with.
typedef void (*sysdep_task_routine)(void *data);
// Timers expire in bottom-half context and get their argument.
typedef void (*sysdep_timer_function)(unsigned long data);

// Handles are kernel records owned by the layer; callers treat them as opaque.
typedef struct tq_struct sysdep_task;
typedef struct timer_list sysdep_timer;

// Memory
void *sysdep_malloc(unsigned long size);
void sysdep_free(void *p);
void *sysdep_memset(void *p, int c, unsigned long n);
void *sysdep_memcpy(void *dst, const void *src, unsigned long n);
int sysdep_memcmp(const void *a, const void *b, unsigned long n);
void *sysdep_memchr(const void *p, int c, unsigned long n);

// Tasks (deferred work in process context)
sysdep_task *sysdep_init_task(sysdep_task_routine routine, void *data);
int sysdep_schedule_task(sysdep_task *task);
int sysdep_schedule_event(sysdep_task *task, void *data);
void sysdep_cancel_task(sysdep_task *task);
void sysdep_free_task(sysdep_task *task);

// Timers (milliseconds, on 10 ms jiffies)
sysdep_timer *sysdep_init_timer(sysdep_timer_function function, unsigned long data);
int sysdep_add_timer(sysdep_timer *timer, unsigned long ms);
int sysdep_del_timer(sysdep_timer *timer);
void sysdep_free_timer(sysdep_timer *timer);

// Sleep and time
void sysdep_sleep(unsigned long ms);
unsigned int sysdep_get_utime(void);

// Interrupt state: one 32-bit word owned by the caller.
void sysdep_save_flags(unsigned long *flags);
void sysdep_cli(void);
void sysdep_restore_flags(unsigned long *flags);

// Text
unsigned long sysdep_strlen(const char *s);
char *sysdep_strcpy(char *dst, const char *src);
char *sysdep_strncpy(char *dst, const char *src, unsigned long n);
char *sysdep_strcat(char *dst, const char *src);
int sysdep_strcmp(const char *a, const char *b);
int sysdep_strncmp(const char *a, const char *b, unsigned long n);
char *sysdep_strstr(const char *s, const char *sub);
char *sysdep_strchr(const char *s, int c);
int sysdep_atoi(const char *s);
int sysdep_isdigit(int c);
int sysdep_toupper(int c);
int sysdep_tolower(int c);
int sysdep_sprintf(char *buf, const char *fmt, ...);
int sysdep_vsprintf(char *buf, const char *fmt, va_list args);

// Modules (process context)
int sysdep_request_module(const char *name);
int sysdep_remove_module(const char *name);

#ifdef __cplusplus
}
#endif

#endif
