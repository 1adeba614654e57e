// The module's one instance of the error-control layers, bound to the
// stream layer: its S-registers, its queues 4 and 5 and the controller's
// receive path; and the entry points the stream layer calls, each acting
// on that instance.
#include "errorcontrol/ec_engine.h"

#include "controller/stream/strm_internal.h"

namespace
{

int get_register(void *, unsigned reg)
{
    return QRBMDM_GetSRegister(0, static_cast<unsigned short>(reg));
}

int put_register(void *, unsigned reg, int value)
{
    return QRBMDM_PutSRegister(0, static_cast<unsigned short>(reg), value);
}

uint32_t self_modem(void *)
{
    return StrmGetSelfModemId();
}

int put_qdata(void *, uint32_t modem, const uint8_t *data, uint32_t length)
{
    return QRBMDM_PutQData(static_cast<int>(modem), data, length);
}

uint32_t put_queue(void *, EcQueue queue, const uint8_t *data, uint32_t length)
{
    return PutQue(&Que[queue], data, length, 0);
}

uint32_t get_queue(void *, EcQueue queue, uint8_t *buffer, uint32_t length)
{
    return GetQue(&Que[queue], buffer, length, 1);
}

void flush_queue(void *, EcQueue queue)
{
    FlushQueue(&Que[queue]);
}

EcEngine ecEngine;

static_assert(EC_DIAG_PROTOCOL == STRM_DIAG_EC_PROTOCOL &&
                  EC_DIAG_MAX_INFO == STRM_DIAG_EC_MAX_INFO &&
                  EC_DIAG_CLEARED_1 == STRM_DIAG_EC_CLEARED_1 &&
                  EC_DIAG_CLEARED_2 == STRM_DIAG_EC_CLEARED_2 &&
                  EC_DIAG_COMPRESSION == STRM_DIAG_EC_COMPRESSION &&
                  EC_DIAG_DICTIONARY == STRM_DIAG_EC_DICTIONARY &&
                  EC_DIAG_GOOD_BYTES == STRM_DIAG_EC_GOOD_BYTES &&
                  EC_DIAG_BAD_BYTES == STRM_DIAG_EC_BAD_BYTES &&
                  EC_DIAG_FRAMES == STRM_DIAG_EC_FRAMES &&
                  EC_DIAG_BAD_FRAMES == STRM_DIAG_EC_BAD_FRAMES,
              "the statistics go where the stream layer's record names them");

void dce_receive(void *, const uint32_t *words, uint32_t count)
{
    dce_set_rx_data(&ecEngine, words, count);
}

uint32_t queue_free(void *, EcQueue queue)
{
    return GetQueAvailableSize(&Que[queue]);
}

const EcHost kStreamHost = {nullptr,   get_register, put_register, self_modem, put_qdata, put_queue,
                            get_queue, flush_queue,  dce_receive,  queue_free, nullptr};

EcModule ecModule(&kStreamHost);

// The engine as it was left, or as at load before the first pump.
EcEngine *engine()
{
    if (!ecEngine.ec)
        ec_engine_init(&ecEngine, &ecModule);
    return &ecEngine;
}

// The outside engine's wrapper table.
void wrapper_create(int32_t *index)
{
    VMI_Create(&ecModule, index);
}

uint32_t wrapper_config(int32_t index, uint32_t selector, const uint32_t *config)
{
    return VMI_Config(&ecModule, index, selector, config);
}

uint32_t wrapper_status(int32_t index, uint32_t selector, uint32_t *status)
{
    return VMI_Status(&ecModule, index, selector, status);
}

uint32_t wrapper_accept(int32_t index, const uint8_t *bytes, uint32_t length, uint32_t *accepted)
{
    return VMI_AcceptData(&ecModule, index, bytes, length, accepted);
}

uint32_t wrapper_delete()
{
    return VMI_Delete(&ecModule);
}

} // namespace

extern "C" {

int32_t VMI_PhysicallyCreate(uint32_t bitsPerBaud)
{
    return VMI_PhysicallyCreate(&ecModule, bitsPerBaud);
}

void VMI_PhysicallyDelete(int32_t handle)
{
    VMI_PhysicallyDelete(&ecModule, handle);
}

void VMI_UpdateBitsInBaud(int32_t handle, uint32_t bitsPerBaud)
{
    VMI_UpdateBitsInBaud(&ecModule, handle, bitsPerBaud);
}

void VMI_QueryVMIWrappersAddresses(VmiWrapperQuery *query)
{
    if (!query || !query->table)
        return;
    query->table[0] = reinterpret_cast<void *>(wrapper_create);
    query->table[1] = reinterpret_cast<void *>(wrapper_config);
    query->table[2] = reinterpret_cast<void *>(wrapper_status);
    query->table[3] = reinterpret_cast<void *>(wrapper_accept);
    query->table[4] = reinterpret_cast<void *>(wrapper_delete);
}

void VMI_ReportExternalV42AcceptDataAddress(VmiOutsideAccept accept)
{
    VMI_ReportExternalV42AcceptDataAddress(&ecModule, accept);
}

int32_t V14_SetBaud(int32_t bitsPerBaud)
{
    return V14_SetBaud(&ecModule.v14, bitsPerBaud);
}

void V14_Reset(void)
{
    V14_Reset(&ecModule.v14);
}

int32_t V14_GetRequiredCharNum(int32_t bits, uint32_t *characters)
{
    return V14_GetRequiredCharNum(&ecModule.v14, bits, characters);
}

int32_t V14_Pack(const uint8_t *characters, int32_t count, uint32_t *bauds, int32_t *delivered,
                 int32_t bits)
{
    return V14_Pack(&ecModule.v14, characters, count, bauds, delivered, bits);
}

int32_t V14_UnPack(const uint32_t *bauds, int32_t bits, uint8_t *characters, uint32_t *count)
{
    return V14_UnPack(&ecModule.v14, bauds, bits, characters, count);
}

V80Instance *V80_CreateInstance(void)
{
    return V80_CreateInstance(&ecModule);
}

void V80_DeleteInstance(void)
{
    V80_DeleteInstance(&ecModule);
}

void V80_ReportConnectionRate(uint32_t txRate, uint32_t rxRate)
{
    V80_ReportConnectionRate(&ecModule, txRate, rxRate);
}

void V80_V8_Set_AnswerSignalIndication(int32_t indication)
{
    V80_V8_Set_AnswerSignalIndication(&ecModule, indication);
}

void V80_V8_MenuReport(const char *menu)
{
    V80_V8_MenuReport(&ecModule, menu);
}

void V80_V8_NegotiationComplete(int32_t indication)
{
    V80_V8_NegotiationComplete(&ecModule, indication);
}

uint32_t EAInit(uint32_t forV34)
{
    return EAInit(&ecModule, forV34);
}

void EnableErrorCounting(void)
{
    EAResumeCountingErrors(&ecModule.oErrorAnalyser);
}

void DisableErrorCounting(void)
{
    EAIgnoreErrors(&ecModule.oErrorAnalyser);
}

// The adapter over the module's one engine; each new pump gets a fresh
// engine.
uint32_t V42VMI_create(uint32_t speed, uint32_t bits, uint32_t answerer, uint32_t v44Config,
                       uint32_t v44Period, uint32_t v44Threshold)
{
    ec_engine_init(&ecEngine, &ecModule);
    return V42VMI_create(&ecEngine, speed, bits, answerer, v44Config, v44Period, v44Threshold);
}

uint32_t V42VMI_main(uint32_t type, const uint32_t *config)
{
    return V42VMI_main(engine(), type, config);
}

uint32_t V42VMI_getbits(uint32_t *symbols, uint32_t count, uint32_t handle)
{
    return V42VMI_getbits(engine(), symbols, count, handle);
}

uint32_t V42VMI_putbits(const uint32_t *symbols, uint32_t count, uint32_t handle)
{
    return V42VMI_putbits(engine(), symbols, count, handle);
}

uint32_t V42VMI_delete(void)
{
    return V42VMI_delete(engine());
}

void TCI_timer_10ms(void)
{
    TCI_timer_10ms(engine());
}

void CollectV42Statistics(uint32_t *diagnostics)
{
    CollectV42Statistics(engine(), diagnostics);
}

} // extern "C"
