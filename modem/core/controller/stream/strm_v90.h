// The back-thunk object through which the V.90 pump and the loadable
// K56flex and test modules reach the stream layer.  The stream layer creates
// it at its start, hands it to v90_create and to the modules' create
// entries, and never calls its operations itself.
//
// Contexts: made and deleted at the stream layer's start and end (process
// context).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_H

#ifdef __cplusplus
extern "C" {
#endif

// 147 forwarding operations.  Until the V.90 pump is part of the build the
// object carries no operations (all slots 0).
#define SADPTSXF_OPERATIONS 147
typedef struct StandAloneDPToStreamXF {
    void *operations[SADPTSXF_OPERATIONS];
} StandAloneDPToStreamXF;

StandAloneDPToStreamXF *CreateSADPTSXFObject(void);
void DeleteSADPTSXFObject(void);
StandAloneDPToStreamXF *GetSADPTSXFObject(void);

#ifdef __cplusplus
}
#endif

#endif
