// The back-thunk object handed to the V.90 pump and to the loadable
// K56flex and test modules.  Its forwarding operations belong to the V.90
// pump's build; in a build without it the object carries none, and
// v90_create answers that no pump can be made.
#include "controller/stream/strm_v90.h"
#include "controller/stream/strm_internal.h"

namespace
{
StandAloneDPToStreamXF *backThunk;
}

StandAloneDPToStreamXF *CreateSADPTSXFObject(void)
{
    if (!backThunk) {
        backThunk = static_cast<StandAloneDPToStreamXF *>(sysdep_malloc(sizeof(*backThunk)));
        if (backThunk)
            sysdep_memset(backThunk, 0, sizeof(*backThunk));
    }
    return backThunk;
}

void DeleteSADPTSXFObject(void)
{
    if (backThunk)
        sysdep_free(backThunk);
    backThunk = nullptr;
}

StandAloneDPToStreamXF *GetSADPTSXFObject(void)
{
    return backThunk;
}
