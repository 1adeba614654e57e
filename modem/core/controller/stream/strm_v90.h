// The pump back-thunk's one instance (v90pump/backthunk/backthunk.h),
// through which the V.90 pump and the loadable K56flex and test modules
// reach the stream layer.  The stream layer creates it at its start, hands
// it to v90_create and to the modules' attach entries, and never calls its
// operations itself.  The operations' bodies are here, where every routine
// they reach is linked.
//
// Contexts: made and deleted at the stream layer's start and end (process
// context).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_H

#include "v90pump/backthunk/backthunk.h"

// The instance (null before creation and after deletion).
extern StandAloneDPToStreamXF *pInterfaceObject;

// Creates the instance unless one exists; answers the instance (null when
// none could be allocated).
StandAloneDPToStreamXF *CreateSADPTSXFObject(void);
// Frees the instance; nothing when there is none.
void DeleteSADPTSXFObject(void);
// The instance, null before creation and after deletion.
StandAloneDPToStreamXF *GetSADPTSXFObject(void);

// The answers of the computed operations that are constants.
#define SADPTSXF_WAITING_CALL_DETECTION_MS 150
#define SADPTSXF_WAITING_CALL_THRESHOLD 0.85f
#define SADPTSXF_SECOND_MODEM_PREFIX "2-nd modem:"
// GetEchoDelay with the Lucent codec family's hardware driver.
#define SADPTSXF_LUCENT_ECHO_DELAY 190

#endif
