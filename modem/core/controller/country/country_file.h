// Kernel-space reads of the country file for the country selection: the
// file opened read-only with the task's address limit switched to kernel
// space for as long as it is open, whole-count reads and absolute seeks,
// and the virtual-memory buffer of the index.  Module start only (process
// context).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_FILE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_COUNTRY_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

// An open country file, owned by the caller.
struct country_file {
    void *handle;
    unsigned long saved_limit;
};

// 0, or negative when the path is null or empty or the file cannot be opened.
int country_file_open(struct country_file *f, const char *path);
// Reads up to n bytes, repeating short reads; the count read (less than n
// only at the end of the file), or negative on a read error.
long country_file_read(struct country_file *f, void *buf, unsigned long n);
// 0, or negative when the seek fails.
int country_file_seek(struct country_file *f, unsigned long long pos);
// Closes the file and restores the address limit.
void country_file_close(struct country_file *f);

void *country_vmalloc(unsigned long size);
void country_vfree(void *p);

#ifdef __cplusplus
}
#endif

#endif
