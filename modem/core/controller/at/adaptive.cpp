#include "controller/at/adaptive.h"

#include "controller/at/modem.h"

int clAdaptiveAnswer::Answer()
{
    SRegClass &s = owner_->SRegs();
    if (s.get(SREG_CLASS) != CLASS_FAX || s.get(SREG_FAX_ADAPTIVE) == 0)
        return 0;
    savedClass_ = 1;
    s.set_internal(SREG_CLASS, CLASS_DATA);
    s.set_internal(SREG_ADAPTIVE_ANSWER, 1);
    armed_ = 1;
    return 1;
}

int clAdaptiveAnswer::DataNotification()
{
    if (!armed_)
        return 0;
    armed_ = 0;
    wasActive_ = 1;
    owner_->SRegs().set_internal(SREG_ADAPTIVE_ANSWER, 0);
    return 1;
}

int clAdaptiveAnswer::FaxNotification()
{
    if (!armed_)
        return 0;
    SRegClass &s = owner_->SRegs();
    armed_ = 0;
    wasActive_ = 1;
    s.set_internal(SREG_CLASS, CLASS_FAX);
    s.set_internal(SREG_ADAPTIVE_ANSWER, 0);
    s.set_internal(SREG_MODULATION, PUMP_FAX);
    return 1;
}

void clAdaptiveAnswer::Init()
{
    if (!armed_ && !wasActive_)
        return;
    SRegClass &s = owner_->SRegs();
    s.set_internal(SREG_CLASS, savedClass_);
    s.set_internal(SREG_ADAPTIVE_ANSWER, 0);
    armed_ = 0;
    wasActive_ = 0;
    savedClass_ = 0;
}
