// STAND-IN for the parts of the V.34 pump that are not built yet: the pump
// has no object, so the V.34 adapter's creation fails and the pump manager
// reports it; the other services here are never reached and do nothing,
// but for the call-waiting detector's forwarders, which are real.
// The run-time parameters are the params layer's own (params/).
#include "v34pump/v34_pump.h"

#include "linux24/kernel.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_waitcall.h"

extern "C" {

V34Pump *v34_modem_object(void)
{
    return nullptr;
}

void v34_set_default_configurations(uint32_t *, uint32_t, uint32_t) {}
int32_t v34_init(V34Pump *, const uint32_t *, const uint32_t *, uint32_t, uint32_t,
                 uint32_t booster)
{
    return static_cast<int32_t>(booster);
}
void v34_modem_main(V34Pump *, const float *, float *, uint32_t *, const uint32_t *, uint32_t *,
                    uint32_t *, uint32_t *, uint32_t)
{
}
void v34_get_status_words(const V34Pump *, V34StatusWords *status)
{
    *status = V34StatusWords{};
    status->stage = V34_STAGE_ENDED;
}
void v34_get_line_probing(const V34Pump *, float *, float *) {}
uint32_t v34_get_constellation(const V34Pump *, float *, uint32_t)
{
    return 0;
}
int32_t v34modem_p2_enable_56k_status(V34Pump *)
{
    return 0;
}
void setPhaseIIIParamsDue2ExternalDP_Request(V34Pump *, const uint32_t *) {}
int32_t initiate_retrain(V34Pump *)
{
    return 0;
}
void initiate_hangup(V34Pump *) {}
void v34_one_rate_down(V34Pump *) {}
void v34_set_low_cpu_utilization_modem(V34Pump *) {}
void fix_rx_bit_rate(V34Pump *, uint32_t, uint32_t) {}
int32_t get_rx_gain_reduction(V34Pump *)
{
    return 0;
}
int32_t get_power_reduction(V34Pump *)
{
    return 0;
}
void getDetailedDiagnostics(V34Pump *, V34Statistics *) {}

// The call-waiting detector's forwarders are the pump's own: the detector
// is the context's (signal/v34_waitcall.h).
V34WaitingCallDetector *V34_WaitingCallDetector_Create(uint32_t rate, uint32_t lengthMs,
                                                       float threshold)
{
    return waitingCallDetector_Create(rate, lengthMs, threshold);
}
void V34_WaitingCallDetector_Delete(V34WaitingCallDetector *detector)
{
    if (!detector)
        return;
    if (detector != v34_module_context()->waitCallDetector) {
        printk(KERN_WARNING "cvmdm: call-waiting detector %p is not the pump's; left alone\n",
               static_cast<void *>(detector));
        return;
    }
    waitingCallDetector_Delete();
}
}
