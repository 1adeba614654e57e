// Stand-in for the card maker's client library libqex (libqex.so.1) of the
// QEX accelerator cards: the calls that the accelerator tools make.  It talks
// to the stand-in daemon qexd over a UNIX socket (the path in
// QEX_DAEMON_SOCKET, else kQexDefaultSocket); each connection is a socket of
// its own, so calls on different connections run at once.  Big numbers stay
// the caller's: the library reads and writes them only through the three
// callbacks.  Results are 0 or one of the codes below.
#pragma once

#include <stdint.h>

#define QEX_DEFAULT_SOCKET "/var/run/qexd.socket"

enum QexResult {
    QEX_OK = 0,
    QEX_ERR_MUTEX = 0x1A0,
    QEX_ERR_GENERAL = 0x10000001,
    QEX_ERR_HOST_MEMORY = 0x10000002,
    QEX_ERR_FAILED = 0x10000006,
    QEX_ERR_SOCKET = 0x10000010,
    QEX_ERR_SOCKET_EOF = 0x10000011,
    QEX_ERR_BAD_HANDLE = 0x100000B3,
    QEX_ERR_NOT_INITIALIZED = 0x10000190,
    QEX_ERR_ALREADY_INITIALIZED = 0x10000191,
    QEX_ERR_NO_HANDLE = 0x10000200,
    QEX_ERR_INVALID_ARGUMENTS = 0x10020000,
    QEX_ERR_RESOURCES = 0x10030000,
    QEX_ERR_TRANSACTION = 0x10040000,
    QEX_ERR_TIMEOUT = 0x10060000,
    QEX_ERR_NOT_IMPLEMENTED = 0x10070000,
    QEX_ERR_TARGET = 0x10080000,
    QEX_ERR_DAEMON = 0x10090000,
};

enum QexRandomKind { QEX_RANDOM_HARDWARE = 1, QEX_RANDOM_PSEUDO = 2 };

#define QEX_VERSION_RECORD_SIZE 576

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QEX_CONNECTION;
typedef int (*QEX_GetBigNumSize)(void *number, uint32_t *size);
typedef int (*QEX_MakeBigNum)(void *number, uint32_t size, uint8_t *out);
typedef int (*QEX_ConvertBigNum)(void *number, uint32_t size, const uint8_t *in);

uint32_t QEX_Initialize(void *reserved);
uint32_t QEX_Finalize(void);
uint32_t QEX_SetBNCallBacks(QEX_GetBigNumSize size, QEX_MakeBigNum make, QEX_ConvertBigNum convert);
uint32_t QEX_OpenConnection(QEX_CONNECTION *handle);
uint32_t QEX_CloseConnection(QEX_CONNECTION handle);
uint32_t QEX_GenRandom(QEX_CONNECTION handle, uint32_t count, uint32_t kind, uint8_t *buffer,
                       void *reserved);
uint32_t QEX_ModExp(QEX_CONNECTION handle, void *base, void *exponent, void *modulus, void *result,
                    void *reserved);
uint32_t QEX_ModExpCrt(QEX_CONNECTION handle, void *base, void *p, void *q, void *dmp1, void *dmq1,
                       void *iqmp, void *result, void *reserved);
uint32_t QEX_GetVersion(QEX_CONNECTION handle, void *record);
void *QEX_malloc(uint32_t size);
void QEX_free(void *block);
// Word order between host and card (big-endian), in place.
void BEndToLEnd(uint32_t *words, uint32_t count);
void LEndToBEnd(uint32_t *words, uint32_t count);

// Stand-in only: the n-th QEX_malloc from now on (from 1) fails; 0 none.
// QEX_FAIL_MALLOC in the environment sets it at the first call.
void QEX_StandinFailMalloc(unsigned long n);

#ifdef __cplusplus
}
#endif
