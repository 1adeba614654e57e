// Country files are read with 64-bit offsets, as the kernel's llseek takes them.
#define _FILE_OFFSET_BITS 64

#include "test_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "controller/country_file.h"
#include "controller/sysdep.h"

// The queued flag mirrors membership in the queue, so a task sits there at most once however often
// it is scheduled.
struct tq_struct {
  sysdep_task_routine routine;
  void *data;
  bool queued;
};

namespace test_kernel {

namespace {
// Holds plain pointers and owns none of the tasks; sysdep_init_task allocates them and
// sysdep_free_task deletes them.
std::deque<tq_struct *> &queue() {
  static std::deque<tq_struct *> q;
  return q;
}
int &tasks_alive() {
  static int n = 0;
  return n;
}
}  // namespace

std::string &log() {
  static std::string s;
  return s;
}
std::set<std::string> &module_folder() {
  static std::set<std::string> s;
  return s;
}
std::vector<std::string> &requested() {
  static std::vector<std::string> v;
  return v;
}
std::vector<std::string> &removed() {
  static std::vector<std::string> v;
  return v;
}
std::function<void(const std::string &)> &on_request() {
  static std::function<void(const std::string &)> f;
  return f;
}
int &open_files() {
  static int n = 0;
  return n;
}
bool &fail_remove() {
  static bool b = false;
  return b;
}
int &open_calls() {
  static int n = 0;
  return n;
}
bool &fail_vmalloc() {
  static bool b = false;
  return b;
}
int &fail_task_after() {
  static int n = -1;
  return n;
}

int run_tasks() {
  int ran = 0;
  while (!queue().empty()) {
    tq_struct *t = queue().front();
    queue().pop_front();
    // Cleared before the call so that the routine can schedule its own task again. Such a task
    // goes to the back and runs within this same loop, so a routine that reschedules itself
    // without end keeps run_tasks from returning.
    t->queued = false;
    t->routine(t->data);
    ++ran;
  }
  return ran;
}

// The counts of open files and live tasks stay as they are, since they follow objects that can
// outlive a reset.
void reset() {
  log().clear();
  module_folder().clear();
  requested().clear();
  removed().clear();
  on_request() = nullptr;
  fail_vmalloc() = false;
  fail_remove() = false;
  open_calls() = 0;
  fail_task_after() = -1;
  queue().clear();
}

}  // namespace test_kernel

namespace {
FILE *stream(country_file *f) { return static_cast<FILE *>(f->handle); }
}  // namespace

extern "C" {

int printk(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond 1023 characters is cut in the log, while the returned length is that of the full
  // text.
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  test_kernel::log() += buf;
  return n;
}

int country_file_open(country_file *f, const char *path) {
  // Counted before the path check, so refused and failed opens count too; open_files rises only on
  // success.
  ++test_kernel::open_calls();
  if (!path || !*path) return -2;
  f->handle = std::fopen(path, "rb");
  if (!f->handle) return -2;
  ++test_kernel::open_files();
  return 0;
}

long country_file_read(country_file *f, void *buf, unsigned long n) {
  const size_t got = std::fread(buf, 1, n, stream(f));
  // A short count or 0 means end of file; a stream error gives -5 even if some bytes arrived.
  return std::ferror(stream(f)) ? -5 : static_cast<long>(got);
}

int country_file_seek(country_file *f, unsigned long long pos) {
  return fseeko(stream(f), static_cast<off_t>(pos), SEEK_SET) == 0 ? 0 : -22;
}

void country_file_close(country_file *f) {
  std::fclose(stream(f));
  --test_kernel::open_files();
}

void *country_vmalloc(unsigned long size) { return test_kernel::fail_vmalloc() ? nullptr : std::malloc(size); }
void country_vfree(void *p) { std::free(p); }

void *sysdep_malloc(unsigned long size) { return std::malloc(size); }
void sysdep_free(void *p) { std::free(p); }
void *sysdep_memset(void *p, int c, unsigned long n) { return std::memset(p, c, n); }
void *sysdep_memcpy(void *dst, const void *src, unsigned long n) { return std::memcpy(dst, src, n); }
void *sysdep_memchr(const void *p, int c, unsigned long n) { return const_cast<void *>(std::memchr(p, c, n)); }

sysdep_task *sysdep_init_task(sysdep_task_routine routine, void *data) {
  // With a limit of 2, two live tasks make the third call return null, and freeing one lets the
  // next succeed. A limit of 0 fails every call.
  if (test_kernel::fail_task_after() >= 0 && test_kernel::tasks_alive() >= test_kernel::fail_task_after())
    return nullptr;
  ++test_kernel::tasks_alive();
  return new tq_struct{routine, data, false};
}

int sysdep_schedule_event(sysdep_task *task, void *data) {
  if (!task) return 0;
  // Replaced even when the task is already queued: scheduling with A and then B before run_tasks
  // gives one run, with B. Both calls return 1.
  task->data = data;
  if (!task->queued) {
    task->queued = true;
    test_kernel::queue().push_back(task);
  }
  return 1;
}

void sysdep_free_task(sysdep_task *task) {
  if (!task) return;
  --test_kernel::tasks_alive();
  delete task;
}

int sysdep_request_module(const char *name) {
  test_kernel::requested().push_back(name);
  // The hook runs before the folder lookup, so it can add the module and turn this very request
  // into a success.
  if (test_kernel::on_request()) test_kernel::on_request()(name);
  return test_kernel::module_folder().count(name) ? 0 : -2;
}

int sysdep_remove_module(const char *name) {
  // Recorded even when the removal is set to fail; module_folder is untouched, so a removed module
  // can be requested again.
  test_kernel::removed().push_back(name);
  return test_kernel::fail_remove() ? -1 : 0;
}

}  // extern "C"
