// The caller-ID receiver: demodulates the FSK caller-ID burst between the
// first and second ring, checks the message and formats it as text lines.
//
// Callers: the stream layer's caller-ID adapter, on blocks of 160 float
// samples at 8000 Hz in the sample path, inside a float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_CID_H
#define MEROVIA_MODEM_CORE_LOWSPEED_CID_H

#ifdef __cplusplus
extern "C" {
#endif

#define CID_LINES 255     // output lines at most
#define CID_LINE_SIZE 255 // bytes of one line's buffer
#define CID_FORMAT_UNFORMATTED 2

enum {
    CID_CONTINUE = 0,     // keep going
    CID_RECEIVED = 1,     // a good message: its lines are ready
    CID_BAD_CHECKSUM = 2, // a message with a bad checksum
};

typedef struct CidReceiver CidReceiver;

// Creates the receiver, or resets the given one; keeps the output format.
CidReceiver *cid_create(CidReceiver *receiver, int format);
// One block: the received samples in, the transmit block set to silence.
int cid_progress(CidReceiver *receiver, float *transmit, const float *received, int count);
// CID_LINES line pointers; a line not written is null.
char **cid_get_strings(CidReceiver *receiver);
void cid_delete(CidReceiver *receiver);

#ifdef __cplusplus
}
#endif

#endif
