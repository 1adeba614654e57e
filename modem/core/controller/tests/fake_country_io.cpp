// The kernel log and the country file reads for tests that link the country
// record: the log is dropped and no country file can be opened, so the
// built-in record stays.
#include <cstdlib>

#include "controller/country_file.h"

extern "C" {
int printk(const char *, ...) { return 0; }
int country_file_open(struct country_file *, const char *) { return -1; }
long country_file_read(struct country_file *, void *, unsigned long) { return -1; }
int country_file_seek(struct country_file *, unsigned long long) { return -1; }
void country_file_close(struct country_file *) {}
void *country_vmalloc(unsigned long size) { return std::malloc(size); }
void country_vfree(void *p) { std::free(p); }
}
