// The scripted caller-ID receiver of the stream tests: it hears nothing,
// unless a test gives it a message, which it "receives" after the given
// number of blocks as its lines (copied into line buffers as the receiver
// fills them, so a line as long as a buffer has no terminating zero).
#include "controller/stream/tests/fake_cid.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/cid.h"

StandinCallerId g_standinCallerId;

struct CidReceiver {
    int format;
    uint32_t blocks;
};

namespace
{
CidReceiver theReceiver;
char lineBuffers[4][CID_LINE_SIZE];
char *lines[CID_LINES];
} // namespace

extern "C" {

CidReceiver *cid_create(CidReceiver *, int format)
{
    g_standinCallerId.creates++;
    g_standinCallerId.format = format;
    theReceiver = CidReceiver{format, 0};
    sysdep_memset(lines, 0, sizeof(lines));
    return &theReceiver;
}

int cid_progress(CidReceiver *r, float *transmit, const float *, int count)
{
    if (transmit && count > 0)
        sysdep_memset(transmit, 0, static_cast<uint32_t>(count) * sizeof(float));
    ++r->blocks;
    const StandinCallerId &s = g_standinCallerId;
    if (!s.lines || r->blocks < s.afterBlocks)
        return CID_CONTINUE;
    for (uint32_t i = 0; i < 4 && s.lines[i]; ++i) {
        // The receiver's buffers: a line fills at most one, unterminated.
        const uint32_t n = static_cast<uint32_t>(sysdep_strlen(s.lines[i]));
        sysdep_memset(lineBuffers[i], 0, CID_LINE_SIZE);
        sysdep_memcpy(lineBuffers[i], s.lines[i], n < CID_LINE_SIZE ? n : CID_LINE_SIZE);
        lines[i] = lineBuffers[i];
    }
    return s.result;
}

char **cid_get_strings(CidReceiver *)
{
    return lines;
}

void cid_delete(CidReceiver *)
{
    g_standinCallerId.deletes++;
}

} // extern "C"
