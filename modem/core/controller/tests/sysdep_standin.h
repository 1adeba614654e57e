// STAND-IN test control for the OS services stand-in.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TESTS_SYSDEP_STANDIN_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TESTS_SYSDEP_STANDIN_H
// The next n allocations succeed, then all fail; -1 lets all succeed.
void standin_fail_allocations_after(long n);
// Allocations not freed yet.
long standin_allocations_outstanding();
#endif
