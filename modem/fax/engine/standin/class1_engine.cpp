// STAND-IN for the Class 1 engine until its state machine and modems are
// built: a record that keeps the session's configuration and the last
// command, sends silence and reports nothing.
#include "engine/class1_engine.h"

#include "blocks/fax_dsp.h"
#include "controller/os/sysdep.h"

struct FaxClass1Engine {
    FaxClass1Config config;
    uint32_t command;
    uint32_t parameter;
};

FaxClass1Engine *fax_class1_create(FaxClass1Engine *engine, const FaxClass1Config *config)
{
    if (!engine) {
        engine = static_cast<FaxClass1Engine *>(sysdep_malloc(sizeof(FaxClass1Engine)));
        if (!engine)
            return nullptr;
    }
    engine->config = config ? *config : FaxClass1Config{0, 0};
    engine->command = FAX_CMD_TH;
    engine->parameter = 0;
    faxdsp::UTL_scale_set_gain_db();
    return engine;
}

int32_t fax_class1_command(FaxClass1Engine *engine, uint32_t command, uint32_t parameter)
{
    if (engine) {
        engine->command = command;
        engine->parameter = parameter;
    }
    return 1;
}

int32_t fax_class1_progress(FaxClass1Engine *, int16_t *, int16_t *txSamples, uint8_t *, uint8_t *,
                            uint32_t *, uint32_t *txCount, uint32_t *rxByteCount, uint32_t *)
{
    if (txSamples)
        for (int i = 0; i < FAX_CLASS1_BLOCK_SAMPLES; ++i)
            txSamples[i] = 0;
    if (txCount)
        *txCount = FAX_CLASS1_BLOCK_SAMPLES;
    if (rxByteCount)
        *rxByteCount = 0;
    return FAX_CLASS1_NO_MESSAGE;
}

int32_t fax_class1_delete(FaxClass1Engine *engine)
{
    sysdep_free(engine);
    return 1;
}
