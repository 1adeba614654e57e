// The module cvfax: registers its entry table with the core at load time
// and withdraws it at unload.  The use count follows the engine records, so
// the module stays while the core holds one.
#include "fax_module.h"

#include "blocks/fax_dsp.h"
#include "engine/class1_engine.h"
#include "linux24/kernel.h"
#include "lowspeed/float_section.h"

MODULE_DESCRIPTION("Class 1 fax engine for the cvmdm soft modem");
MODULE_LICENSE("Proprietary");

namespace
{

uint32_t QRBFAX_Get_Version(void)
{
    return QRBFAX_INTERFACE_VERSION;
}

FaxClass1Engine *QRBFAX_class1_create(FaxClass1Engine *engine, const FaxClass1Config *config)
{
    unsigned char area[FLOAT_SAVE_AREA_SIZE];
    const unsigned int token = FloatPrefix(area);
    FaxClass1Engine *result = fax_class1_create(engine, config);
    FloatSuffix(token, area);
    if (result && !engine)
        MOD_INC_USE_COUNT; // a new record
    return result;
}

int32_t QRBFAX_class1_command(FaxClass1Engine *engine, uint32_t command, uintptr_t parameter)
{
    return fax_class1_command(engine, command, static_cast<uint32_t>(parameter));
}

int32_t QRBFAX_class1_progress(FaxClass1Engine *engine, int16_t *rxSamples, int16_t *txSamples,
                               uint8_t *rxBytes, uint8_t *txBytes, uint32_t *rxCount,
                               uint32_t *txCount, uint32_t *rxByteCount, uint32_t *txByteCount)
{
    return fax_class1_progress(engine, rxSamples, txSamples, rxBytes, txBytes, rxCount, txCount,
                               rxByteCount, txByteCount);
}

int32_t QRBFAX_class1_delete(FaxClass1Engine *engine)
{
    if (!engine)
        return 1; // nothing held, nothing to give back
    MOD_DEC_USE_COUNT;
    return fax_class1_delete(engine);
}

int32_t QRBFAX_RegisterUniversalCallback(UniversalFaxCallbackFn callback)
{
    faxdsp::pUFCallback = callback;
    return 0;
}

const QrbFaxTable fax = {QRBFAX_Get_Version,    QRBFAX_class1_create,
                         QRBFAX_class1_command, QRBFAX_class1_progress,
                         QRBFAX_class1_delete,  QRBFAX_RegisterUniversalCallback};

int InitFax(void)
{
    return register_fax(&fax);
}

void ExitFax(void)
{
    unregister_fax(&fax);
}

} // namespace

int init_module(void)
{
    return InitFax() == 0 ? 0 : -1;
}

void cleanup_module(void)
{
    ExitFax();
}
