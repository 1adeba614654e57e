// The framework's own records: the parts a card holds.
#ifndef MEROVIA_SOUND_INTERNAL_H
#define MEROVIA_SOUND_INTERNAL_H

#include "sound/snd.h"

struct snd_part {
    struct snd_part *next; // the part made before this one
    struct snd_card *card;
    // Gives back what the part holds (ports, interrupt, DMA) and its data.
    void (*release)(struct snd_part *part);
    // One listing line, without the newline.
    int (*show)(struct snd_part *part, char *buf, int size);
    void *data;
};

// Adds a part to the card (its data freed by its release); null when no
// memory.
struct snd_part *snd_part_new(struct snd_card *card, void *data, void (*release)(struct snd_part *),
                              int (*show)(struct snd_part *, char *, int));
// Takes a part off its card and releases it at once (a failed probe).
void snd_part_drop(struct snd_part *part);

#endif
