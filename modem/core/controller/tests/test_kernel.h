// STAND-IN for the kernel layer in the country and optional-module tests:
// the OS services these parts use, kernel-space file reads over the C
// library, and a printk log the tests read.  To be replaced by the
// user-space kernel layer once it is built.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TESTS_TEST_KERNEL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TESTS_TEST_KERNEL_H

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace test_kernel {

// Everything printk printed since the last reset.
std::string &log();
// Modules that request_module can load, the calls it got, and the names
// given to "/sbin/modprobe -r".
std::set<std::string> &module_folder();
std::vector<std::string> &requested();
std::vector<std::string> &removed();
// Runs inside request_module, before it answers.
std::function<void(const std::string &)> &on_request();
// Country files open now, open attempts since the reset, and failures.
int &open_files();
int &open_calls();
bool &fail_remove();
bool &fail_vmalloc();
int &fail_task_after();  // init_task fails once this many tasks exist (-1: never)
// Runs every queued task once, in order; answers how many ran.
int run_tasks();
void reset();

}  // namespace test_kernel

#endif
