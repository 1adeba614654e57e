// A process title written over the memory of the argument strings, so that
// process lists show it: over the first argument when it fits there, else
// over all argument strings and the environment strings that follow on
// them, cut to that area.  Environment strings in the area are moved to
// the heap first, so the environment stays readable.
#pragma once

void set_process_title(int argc, char **argv, char **envp, const char *title);
