#include "controller/at/blacklist.h"

#include "controller/at/longclock.h"
#include "controller/at/modem.h"

namespace
{

enum {
    STR_BLACKLIST_SLOTS = 77,
    STR_BLACKLIST_MINUTES = 79,
    STR_BLACKLIST_HEADER = 80,
    STR_BLACKLIST_ROW = 81,
};

const char kReportLineEnd[] = "\n\r";

// Two dial strings are one number when they agree after the mode letter.
bool same_number(const char *a, const char *b)
{
    if (*a)
        ++a;
    if (*b)
        ++b;
    return sysdep_strcmp(a, b) == 0;
}

// A failed call: no carrier, busy, errors, no dial tone or a user abort,
// while dialling, connecting or in a fax or voice call.
bool counts_as_failure(unsigned code, unsigned subState)
{
    const bool call = subState == MDM_SUB_IDLE || subState == MDM_SUB_ORIGINATING ||
                      subState == MDM_SUB_DATA_ORIGINATE || subState == MDM_SUB_FAX ||
                      subState == MDM_SUB_VOICE;
    const bool failure = code == STRM_LINE_IDLE || code == STRM_LINE_BUSY ||
                         code == STRM_LINE_LOST || code == STRM_LINE_NO_DIALTONE ||
                         code == STRM_LINE_NO_CARRIER;
    return call && failure;
}

} // namespace

int cStr::Set(const char *s)
{
    const unsigned long n = sysdep_strlen(s);
    char *copy = (char *)sysdep_malloc(n + 1);
    if (copy == 0)
        return -1;
    sysdep_memcpy(copy, s, n + 1);
    Destroy();
    text = copy;
    length = (uint32_t)n;
    return 0;
}

void cStr::Destroy()
{
    sysdep_free(text);
    text = 0;
    length = 0;
}

void clDailAfterTimeOut::MySet(unsigned ms)
{
    MyCancel();
    ticks_ = ms / period_;
    if (ticks_ == 0)
        list_->ModemDail();
    else
        Set();
}

void clDailAfterTimeOut::MyCancel()
{
    Cancel();
    ticks_ = 0;
}

void clDailAfterTimeOut::handler()
{
    if (ticks_ <= 1) {
        ticks_ = 0;
        list_->ModemDail();
        return;
    }
    --ticks_;
    Set();
}

clModemBlackList::clModemBlackList(clModem *owner)
    : owner_(owner), slots_(0), enabled_(0), minimalPause_(0), attemptLimit_(0), duration_(0),
      dialling_(0), records_(0), timer_(0)
{
    ConfirmBlackList();
}

clModemBlackList::~clModemBlackList()
{
    Destroy();
}

void clModemBlackList::ConfirmBlackList()
{
    if (owner_->SRegs().get(SREG_BLACKLIST) != enabled_)
        Rebuild();
}

void clModemBlackList::Destroy()
{
    ResetList();
    delete timer_;
    timer_ = 0;
    sysdep_free(records_);
    records_ = 0;
    slots_ = 0;
    if (enabled_)
        mdm_clock_release();
    enabled_ = 0;
}

void clModemBlackList::Rebuild()
{
    Destroy();
    const SRegClass &s = owner_->SRegs();
    if (s.get(SREG_BLACKLIST) == 0)
        return;
    enabled_ = s.get(SREG_BLACKLIST);
    // Blocks and pauses may span wraps of the microsecond clock.
    mdm_clock_hold();
    minimalPause_ = s.get(SREG_BLACKLIST_PAUSE);
    attemptLimit_ = s.get(SREG_BLACKLIST_ATTEMPTS);
    duration_ = s.get(SREG_BLACKLIST_MINUTES);
    timer_ = new clDailAfterTimeOut(this, TICK_MS);

    unsigned slots = 0;
    owner_->MyLoadStringInt(STR_BLACKLIST_SLOTS, &slots);
    if (slots > MAX_SLOTS)
        slots = MAX_SLOTS;
    if (slots == 0)
        return;
    records_ = (cBlackPhoneRecord **)sysdep_malloc(slots * sizeof(cBlackPhoneRecord *));
    if (records_ == 0)
        return;
    for (unsigned i = 0; i < slots; ++i)
        records_[i] = 0;
    slots_ = slots;
}

void clModemBlackList::ResetList()
{
    for (unsigned i = 0; i < slots_; ++i) {
        if (records_[i] == 0)
            continue;
        records_[i]->number.Destroy();
        delete records_[i];
        records_[i] = 0;
    }
}

void clModemBlackList::CheckBlackListDuration()
{
    if (duration_ == FOR_EVER || slots_ == 0)
        return;
    const unsigned long long now = mdm_clock_ms();
    const unsigned long long limit = (unsigned long long)duration_ * 60000u;
    for (unsigned i = 0; i < slots_; ++i) {
        cBlackPhoneRecord *r = records_[i];
        if (r && r->blocked && now - r->lastCall > limit) {
            r->number.Destroy();
            delete r;
            records_[i] = 0;
        }
    }
}

cBlackPhoneRecord *clModemBlackList::Find(const char *dialString) const
{
    for (unsigned i = 0; i < slots_; ++i)
        if (records_[i] && same_number(records_[i]->number.text, dialString))
            return records_[i];
    return 0;
}

int clModemBlackList::IsPhoneMayBeCalled(const char *dialString)
{
    CheckBlackListDuration();
    const cBlackPhoneRecord *r = Find(dialString);
    return r && r->blocked ? 0 : 1;
}

int clModemBlackList::RefusedAnswer() const
{
    return duration_ == FOR_EVER ? CMD_DELAYED : CMD_BLACKLISTED;
}

void clModemBlackList::AddPhoneToList(const char *dialString)
{
    cBlackPhoneRecord *r = Find(dialString);
    if (r == 0) {
        unsigned i = 0;
        while (i < slots_ && records_[i])
            ++i;
        if (i == slots_)
            return; // every slot in use: the number is not recorded
        r = new cBlackPhoneRecord;
        if (r == 0)
            return;
        r->number.Init();
        if (r->number.Set(dialString) != 0) {
            delete r;
            return;
        }
        r->blocked = 0;
        r->failures = 0;
        records_[i] = r;
    }
    r->lastCall = mdm_clock_ms();
    if (r->failures < (int32_t)attemptLimit_)
        ++r->failures;
    else
        r->blocked = 1;
}

void clModemBlackList::ProcessLineNotification(const char *dialString, unsigned code, unsigned,
                                               unsigned subState)
{
    if (!enabled_ || !dialling_)
        return;
    CheckBlackListDuration();
    if (counts_as_failure(code, subState))
        AddPhoneToList(dialString);
}

void clModemBlackList::ProcessStreamNotification(const char *, unsigned code)
{
    CheckBlackListDuration();
    if (code == STRM_STREAM_CONNECTED || code == STRM_STREAM_FAX_CONNECT ||
        code == STRM_STREAM_VOICE_ONLINE || code == STRM_STREAM_VOICE_DUPLEX)
        dialling_ = 0;
}

void clModemBlackList::CancelBlackListTimeOut()
{
    if (timer_)
        timer_->MyCancel();
}

void clModemBlackList::CheckAndDailAfterTimeOut(int newNumber)
{
    const unsigned elapsed = mdm_clock_seconds() - owner_->GetHookOnTime();
    const unsigned wait = elapsed < minimalPause_ ? minimalPause_ - elapsed : 0;
    if (enabled_ && timer_ && (!newNumber || minimalPause_ <= 10))
        timer_->MySet(wait * 1000u);
    else
        ModemDail();
}

void clModemBlackList::ModemDail()
{
    dialling_ = 1;
    const char *number = owner_->GetNumber();
    QRBSTRM_CommDial(owner_->GetMdmID(), (unsigned char)number[0], number[0] ? number + 1 : number);
}

int clModemBlackList::Print()
{
    if (!enabled_)
        return CMD_ERROR;
    CheckBlackListDuration();
    const unsigned long long now = mdm_clock_ms();
    char line[160];
    int row = 0;
    for (unsigned i = 0; i < slots_; ++i) {
        const cBlackPhoneRecord *r = records_[i];
        if (r == 0)
            continue;
        if (row++ == 0) {
            owner_->MyLoadString(STR_BLACKLIST_HEADER, line, sizeof(line), kReportLineEnd);
            owner_->PutCommandToReceiveQueue(line);
        }
        char mark[32];
        if (!r->blocked) {
            mdm_format(mark, sizeof(mark), "   ");
        } else if (duration_ == FOR_EVER) {
            mdm_format(mark, sizeof(mark), "  *");
        } else {
            // After the expiry run a block is at most duration minutes old.
            const unsigned long long age = now - r->lastCall;
            const unsigned limit = duration_ * 60000u;
            const unsigned minutes = age >= limit ? duration_ : (unsigned)age / 60000u;
            char left[12];
            mdm_format(left, sizeof(left), "%u", duration_ - minutes);
            owner_->MyLoadString(STR_BLACKLIST_MINUTES, mark, sizeof(mark), left);
        }
        owner_->MyLoadString(STR_BLACKLIST_ROW, line, sizeof(line), row, (int)r->failures, mark,
                             r->number.text, kReportLineEnd);
        owner_->PutCommandToReceiveQueue(line);
    }
    return CMD_OK;
}
