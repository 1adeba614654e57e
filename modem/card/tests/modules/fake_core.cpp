// A test module in the core's place for card registration: it exports
// register_pexan_card and unregister_pexan_card with the core's answers
// and records each call.  With busy=1 the registered card counts as in use
// (a port holds it), so a second registration is refused with -16.
// unregister_pexan_card asks the card for its interface version, so the
// record shows whether the card was still whole when it was unregistered.
#include "pexan_card.h"

#include "linux24/kernel.h"

static int busy = 0;
MODULE_PARM(busy, "i");

namespace
{
VModemLine *registered = nullptr;
VModemLine *seen[8];
int seen_count = 0;
char record[2048];
size_t record_len = 0;

int number_of(VModemLine *card)
{
    for (int i = 0; i < seen_count; ++i)
        if (seen[i] == card)
            return i + 1;
    if (seen_count < 8)
        seen[seen_count++] = card;
    return seen_count;
}

void note(const char *text)
{
    size_t n = strlen(text);
    if (record_len + n < sizeof record) {
        memcpy(record + record_len, text, n + 1);
        record_len += n;
    }
}
} // namespace

extern "C" {
int fake_core_record(char *buffer, int size);
}
EXPORT_SYMBOL(register_pexan_card);
EXPORT_SYMBOL(unregister_pexan_card);
EXPORT_SYMBOL(fake_core_record);

int register_pexan_card(VModemLine *card)
{
    int r = 0;
    if (registered && busy)
        r = -16;
    else
        registered = card;
    char line[64];
    sprintf(line, "register #%d -> %d\n", number_of(card), r);
    note(line);
    return r;
}

int unregister_pexan_card(VModemLine *card)
{
    int r = card == registered ? 0 : -22;
    if (r == 0)
        registered = nullptr;
    char line[80];
    sprintf(line, "unregister #%d (version %u) -> %d\n", number_of(card),
            (unsigned)card->GetProp(15), r);
    note(line);
    return r;
}

int fake_core_record(char *buffer, int size)
{
    int n = (int)record_len < size - 1 ? (int)record_len : size - 1;
    memcpy(buffer, record, n);
    buffer[n] = 0;
    return n;
}

int init_module(void)
{
    return 0;
}

void cleanup_module(void) {}
