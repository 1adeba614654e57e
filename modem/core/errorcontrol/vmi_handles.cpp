// The framing handle table and the wrappers through which an error-control
// engine outside this module would use the framing layer.
#include "errorcontrol/ec_module.h"

#include "controller/os/sysdep.h"

namespace
{

VmiHandle *handle_at(EcModule *ec, int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(VMI_HANDLE_COUNT))
        return nullptr;
    return &ec->aVMIHandles[index];
}

// A handle the stream layer created (alone or with the outside engine).
VmiHandle *live_handle(EcModule *ec, int32_t index)
{
    VmiHandle *h = handle_at(ec, index);
    if (!h || (h->state != VMI_HANDLE_STREAM && h->state != VMI_HANDLE_BOTH) || !h->instance)
        return nullptr;
    return h;
}

VmiConfig adapter_config(const EcModule *ec)
{
    if (ec->v42vmi_submode == 2)
        return VmiConfig{VMI_FRAMING_ASYNC, 1, 1024, 1024, 1024, {0, 0}};
    return VmiConfig{VMI_FRAMING_ASYNC, 1, 520, 262, 1024, {0, 0}};
}

int32_t claim(EcModule *ec, uint32_t wanted, uint32_t whenWanted, uint32_t whenFree)
{
    for (uint32_t i = 0; i < VMI_HANDLE_COUNT; ++i)
        if (ec->aVMIHandles[i].state == wanted) {
            ec->aVMIHandles[i].state = whenWanted;
            return static_cast<int32_t>(i);
        }
    for (uint32_t i = 0; i < VMI_HANDLE_COUNT; ++i)
        if (ec->aVMIHandles[i].state == VMI_HANDLE_FREE) {
            ec->aVMIHandles[i].state = whenFree;
            return static_cast<int32_t>(i);
        }
    return -1;
}

} // namespace

int32_t VMI_PhysicallyCreate(EcModule *ec, uint32_t bits)
{
    if (bits < VMI_MIN_WIDTH || bits > VMI_MAX_WIDTH)
        return -1;
    int32_t index = claim(ec, VMI_HANDLE_OUTSIDE, VMI_HANDLE_BOTH, VMI_HANDLE_STREAM);
    if (index < 0)
        return -1;
    VmiHandle &h = ec->aVMIHandles[index];
    VmiConfig config = adapter_config(ec);
    VmiInstance *instance = VMI_create(ec, nullptr, &config);
    if (!instance) {
        h.state = h.state == VMI_HANDLE_BOTH ? VMI_HANDLE_OUTSIDE : VMI_HANDLE_FREE;
        return -1;
    }
    h.instance = instance;
    h.bits = bits;
    return index;
}

void VMI_PhysicallyDelete(EcModule *ec, int32_t index)
{
    VmiHandle *h = handle_at(ec, index);
    if (!h || (h->state != VMI_HANDLE_STREAM && h->state != VMI_HANDLE_BOTH))
        return;
    h->state = VMI_HANDLE_FREE;
    VMI_delete(ec, h->instance);
    h->instance = nullptr;
}

void VMI_UpdateBitsInBaud(EcModule *ec, int32_t index, uint32_t bits)
{
    VmiHandle *h = handle_at(ec, index);
    if (!h || bits < VMI_MIN_WIDTH || bits > VMI_MAX_WIDTH)
        return;
    h->bits = bits;
}

void VMI_ReportExternalV42AcceptDataAddress(EcModule *ec, VmiOutsideAccept accept)
{
    ec->outsideAccept = accept;
}

void VMI_Create(EcModule *ec, int32_t *index)
{
    if (!ec || !index)
        return;
    *index = claim(ec, VMI_HANDLE_STREAM, VMI_HANDLE_BOTH, VMI_HANDLE_OUTSIDE);
}

uint32_t VMI_Delete(EcModule *)
{
    return 0;
}

uint32_t VMI_Config(EcModule *ec, int32_t index, uint32_t selector, const uint32_t *config)
{
    VmiHandle *h = live_handle(ec, index);
    if (!h)
        return 1;
    if (selector != 0 || !config)
        return 0;
    VmiInstance *inst = h->instance;
    switch (config[0]) {
    case 1:
        inst->config.framing = VMI_FRAMING_ASYNC;
        break;
    case 2:
        inst->config.framing = VMI_FRAMING_HDLC;
        inst->fcs = 0;
        break;
    case 6:
        inst->config.framing = VMI_FRAMING_HDLC;
        inst->fcs = 1;
        break;
    default:
        break;
    }
    VmiControl control = {1, 0, 0, 1, inst->config.framing, 0, config[3] == 1 ? 1u : 0u};
    VMI_control(ec, inst, &control);
    return 0;
}

uint32_t VMI_Status(EcModule *ec, int32_t index, uint32_t selector, uint32_t *status)
{
    VmiHandle *h = live_handle(ec, index);
    if (!h)
        return 1;
    if (selector != 0 || !status)
        return 0;
    VmiStatus s;
    VMI_status(ec, h->instance, &s);
    status[0] = s.freeWords > 12 ? s.freeWords - 12 : 0;
    status[1] = s.writeRefused;
    status[2] = s.txDry;
    status[3] = s.rxOverflow;
    return 0;
}

uint32_t VMI_AcceptData(EcModule *ec, int32_t index, const uint8_t *bytes, uint32_t length,
                        uint32_t *accepted)
{
    VmiHandle *h = live_handle(ec, index);
    if (accepted)
        *accepted = 0;
    if (!h || length == 0 || !bytes)
        return 1;
    VmiStatus s;
    VMI_status(ec, h->instance, &s);
    if (length + 10 >= s.freeWords)
        return 1;
    uint32_t taken = VMI_data_in(ec, h->instance, bytes, length);
    if (h->instance->config.framing == VMI_FRAMING_HDLC)
        taken = taken ? length : 0;
    if (accepted)
        *accepted = taken;
    return 0;
}
