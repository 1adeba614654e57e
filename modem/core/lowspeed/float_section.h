// Floating-point sections of the modem core: the only way kernel-side code
// may use the FPU.  A section saves the user's FPU state into the caller's
// area, hands the unit to the core and gives it back at the end.
//
// Callers: every float user of the core in any context (the sample path in
// bottom halves, pump creation and deletion, module loading); sections may
// nest, each with its own area.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_SECTION_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_SECTION_H

#ifdef __cplusplus
extern "C" {
#endif

// The caller's save area holds at least this many bytes (108 for the state).
#define FLOAT_SAVE_AREA_SIZE 128

// Opens a section; the token goes back to FloatSuffix with the same area.
unsigned int FloatPrefix(void *area);
void FloatSuffix(unsigned int token, void *area);

#ifdef __cplusplus
}
#endif

#endif
