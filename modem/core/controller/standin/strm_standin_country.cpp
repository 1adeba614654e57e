// STAND-IN for the country record: every value stands, the name is the
// built-in country's.
#include "controller/strm_neighbours.h"

extern "C" {
int ValidateRingCountForAutoanswer(int *) { return 1; }
int ValidateDTMFDialSpeed(int *) { return 1; }
int ValidateDialToneWaitTime(int *) { return 1; }
int ValidateNoAnswerTimeOut(int *) { return 1; }
int ValidateSignalTransmissionLevel(int *) { return 1; }
int LoadCountryDataFromRegistry(void) { return 0; }
const char *GetCurrentCountryName(void) { return "USA"; }
}
