// Cards: the index table, registration, freeing with the parts, and the
// listing.
#include "internal.h"

namespace
{

// Keeps the cards in a table by index, where a null entry is a free slot, and the parts of a card
// in a list that hangs off it. A driver makes a card, lets the component drivers add parts, fills
// in the names and registers it, which makes it appear in the listing. Registering and freeing
// both insist that the card stands in its own slot. Freeing unwinds the list from its head, so the
// newest part goes first.
struct snd_card *cards[SNDRV_CARDS];

// Cuts at size - 1 characters and ends the text with a zero; a null source gives an empty text.
// `size` must be at least 1.
void copy_text(char *dst, const char *src, size_t size)
{
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}

// Appends the listing lines of `p` and the parts made before it, oldest
// first.
int show_parts(struct snd_part *p, char *buf, int size, int used)
{
    if (!p)
        return used;
    // The list runs from newest to oldest, so recursing before printing puts the lines in the
    // order of making.
    used = show_parts(p->next, buf, size, used);
    // Two spaces, the newline and the terminating zero must fit, or the line is left out.
    if (used + 3 >= size)
        return used;
    buf[used++] = ' ';
    buf[used++] = ' ';
    int n = p->show(p, buf + used, size - used - 1);
    if (n < 0)
        n = 0;
    // `show` may answer the length it wanted rather than what fitted. With 10 bytes left after the
    // indent it gets 9 and writes at most 8 characters, so n is cut to 8 and newline and zero fill
    // the rest.
    if (n > size - used - 2)
        n = size - used - 2;
    used += n;
    buf[used++] = '\n';
    buf[used] = '\0';
    return used;
}

} // namespace

EXPORT_SYMBOL(snd_card_new);
EXPORT_SYMBOL(snd_card_register);
EXPORT_SYMBOL(snd_card_free);
EXPORT_SYMBOL(snd_cards_listing);

// When this answers null the card has not taken over `data`, and the caller must still free it.
struct snd_part *snd_part_new(struct snd_card *card, void *data, void (*release)(struct snd_part *),
                              int (*show)(struct snd_part *, char *, int))
{
    struct snd_part *p = (struct snd_part *)kmalloc(sizeof *p, GFP_KERNEL);
    if (!p)
        return nullptr;
    p->card = card;
    p->release = release;
    p->show = show;
    p->data = data;
    p->next = card->parts;
    card->parts = p;
    return p;
}

void snd_part_drop(struct snd_part *part)
{
    struct snd_card *card = part->card;
    // Unlinked before the release, so that snd_card_free cannot release the part a second time.
    for (struct snd_part **pp = &card->parts; *pp; pp = &(*pp)->next)
        if (*pp == part) {
            *pp = part->next;
            break;
        }
    part->release(part);
    kfree(part);
}

extern "C" struct snd_card *snd_card_new(int idx, const char *id, struct module *module,
                                         int extra_size)
{
    if (extra_size < 0)
        extra_size = 0;
    if (idx < 0) {
        for (idx = 0; idx < SNDRV_CARDS && cards[idx]; ++idx) {
        }
    }
    // Also catches the search above running off the end, which leaves idx at SNDRV_CARDS when all
    // slots are taken.
    if (idx >= SNDRV_CARDS || cards[idx])
        return nullptr;
    // Card and private record share one allocation, so the record goes with the card and must not
    // be freed separately.
    size_t size = sizeof(struct snd_card) + size_t(extra_size);
    struct snd_card *card = (struct snd_card *)kmalloc(size, GFP_KERNEL);
    if (!card)
        return nullptr;
    memset(card, 0, size);
    card->number = idx;
    card->module = module;
    if (id && *id)
        copy_text(card->id, id, sizeof card->id);
    else
        snprintf(card->id, sizeof card->id, "card%d", idx);
    if (extra_size)
        card->private_data = card + 1;
    // The slot is taken from here on, before the card is registered.
    cards[idx] = card;
    return card;
}

extern "C" int snd_card_register(struct snd_card *card)
{
    if (!card || card->number < 0 || card->number >= SNDRV_CARDS || cards[card->number] != card)
        return -EINVAL;
    card->registered = 1;
    return 0;
}

extern "C" int snd_card_free(struct snd_card *card)
{
    if (!card || card->number < 0 || card->number >= SNDRV_CARDS || cards[card->number] != card)
        return -EINVAL;
    card->registered = 0;
    while (struct snd_part *p = card->parts) {
        card->parts = p->next;
        p->release(p);
        kfree(p);
    }
    // Runs after the parts are gone, so their interrupt handlers are off by then; the private
    // record is still valid, as it goes with the kfree below.
    if (card->private_free)
        card->private_free(card);
    cards[card->number] = nullptr;
    kfree(card);
    return 0;
}

extern "C" int snd_cards_listing(char *buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    int used = 0;
    buf[0] = '\0';
    for (int i = 0; i < SNDRV_CARDS; ++i) {
        struct snd_card *c = cards[i];
        if (!c || !c->registered)
            continue;
        int n = snprintf(buf + used, size_t(size - used),
                         "card %d id=%s driver=%s short=\"%s\" long=\"%s\"\n", c->number, c->id,
                         c->driver, c->shortname, c->longname);
        // The line was cut off: used is set to the place of the terminating zero and no further
        // card is tried.
        if (n < 0 || n >= size - used) {
            used = size - 1;
            break;
        }
        used += n;
        used = show_parts(c->parts, buf, size, used);
    }
    return used;
}

extern "C" int init_module(void)
{
    return 0;
}

extern "C" void cleanup_module(void)
{
    // Card drivers free their cards before they go; what is left is freed
    // here so nothing stays claimed.
    for (int i = 0; i < SNDRV_CARDS; ++i)
        if (cards[i]) {
            printk(KERN_ERR "snd: card %d was not freed by its driver\n", i);
            snd_card_free(cards[i]);
        }
}

MODULE_DESCRIPTION("sound-card framework: cards, SB16 DSP, MPU-401 UART, OPL3");
MODULE_LICENSE("GPL");
