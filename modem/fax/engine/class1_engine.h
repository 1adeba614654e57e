// The Class 1 engine: one record per fax session, created, commanded, run
// once per 160-sample block and deleted by the module's entry table.
//
// Callers: module/ only, from the core's sample-processing context; create
// inside the module's float section, command and progress inside the
// core's.
#ifndef MEROVIA_MODEM_FAX_ENGINE_CLASS1_ENGINE_H
#define MEROVIA_MODEM_FAX_ENGINE_CLASS1_ENGINE_H

#include "fax_module.h"

// engine null: a new record (null when memory runs out); else the given
// record set up again for a new session.
FaxClass1Engine *fax_class1_create(FaxClass1Engine *engine, const FaxClass1Config *config);
// Always 1.
int32_t fax_class1_command(FaxClass1Engine *engine, uint32_t command, uint32_t parameter);
// The block's Class 1 result.
int32_t fax_class1_progress(FaxClass1Engine *engine, int16_t *rxSamples, int16_t *txSamples,
                            uint8_t *rxBytes, uint8_t *txBytes, uint32_t *rxCount,
                            uint32_t *txCount, uint32_t *rxByteCount, uint32_t *txByteCount);
// Frees the record; always 1.
int32_t fax_class1_delete(FaxClass1Engine *engine);

#endif
