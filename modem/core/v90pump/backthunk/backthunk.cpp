// The V.90 pump's one back-thunk pointer.
#include "v90pump/backthunk/backthunk.h"

StandAloneDPToStreamXF *pBackwardThunk;

StandAloneDPToStreamXF *SetBackwardThunk(StandAloneDPToStreamXF *thunk)
{
    pBackwardThunk = thunk;
    return thunk;
}
