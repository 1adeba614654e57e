// What the card driver takes from the modem core module: its OS services
// (cvmdm exports them) beside the card module's own kernel wrappers.
#ifndef MEROVIA_MODEM_CARD_BASE_CORE_SERVICES_H
#define MEROVIA_MODEM_CARD_BASE_CORE_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

void *sysdep_malloc(unsigned long size);
void sysdep_free(void *p);
void *sysdep_memset(void *p, int c, unsigned long n);
unsigned int sysdep_get_utime(void);
unsigned long sysdep_strlen(const char *s);
char *sysdep_strcpy(char *dst, const char *src);
char *sysdep_strncpy(char *dst, const char *src, unsigned long n);
char *sysdep_strcat(char *dst, const char *src);
int sysdep_strcmp(const char *a, const char *b);
int sysdep_sprintf(char *buf, const char *fmt, ...);

#ifdef __cplusplus
}
#endif

#endif
