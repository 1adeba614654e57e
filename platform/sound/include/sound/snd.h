// The sound-card framework as card drivers see it: the module `snd`, loaded
// before them, which keeps the cards and their parts and provides the
// component drivers (SB16-family DSP with its PCM and mixer, MPU-401 UART,
// OPL3 with its timers and hardware-dependent device).
//
// A card holds parts in the order they were made; freeing the card frees
// them in reverse order (each gives back its ports, interrupt and DMA
// channel) and then runs the card's private release.  Component drivers
// log a failed probe at level 3 and answer a negative error.  Process
// context throughout, except the interrupt handlers.
#ifndef MEROVIA_SOUND_SND_H
#define MEROVIA_SOUND_SND_H

#include "linux24/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SNDRV_CARDS 8
#define SNDRV_AUTO_PORT 0xffff
#define SNDRV_AUTO_IRQ 0xffff
#define SNDRV_AUTO_DMA 0xffff
#define SNDRV_DEFAULT_IDX1 (-1)

struct snd_part;

struct snd_card {
    int number; // 0 .. SNDRV_CARDS-1
    char id[16];
    char driver[16];
    char shortname[32];
    char longname[80];
    struct module *module;
    void *private_data; // the driver's record, made with the card
    void (*private_free)(struct snd_card *card);
    int registered;
    struct snd_part *parts; // newest first
};

// A new card at index `idx` (-1: the first free one; a taken or
// out-of-range index gives none), with `id` (null: "card<N>") and a zeroed
// private record of `extra_size` bytes.  Null when none can be made.
struct snd_card *snd_card_new(int idx, const char *id, struct module *module, int extra_size);
// Makes the card and its parts visible (the listing shows it).
int snd_card_register(struct snd_card *card);
// Frees the card: parts in reverse order, then the private release; a null
// card is ignored (-EINVAL).
int snd_card_free(struct snd_card *card);

// ---- SB16-family DSP --------------------------------------------------------
#define SB_HW_AUTO 0
#define SB_HW_16 4

struct snd_sb {
    struct snd_card *card;
    unsigned long port;
    int irq, dma8, dma16;
    unsigned short hardware;
    unsigned short version; // major << 8 | minor
    char name[32];          // "Sound Blaster 16"
    unsigned long interrupts8, interrupts16;
    struct snd_part *part;
};
struct snd_pcm;

// Claims 16 ports at `port`, the interrupt with `irq_handler` (dev_id is the
// chip) and the 8-bit (and 16-bit unless -1) DMA channel, resets the DSP
// (it answers 0xAA) and reads its version.
int snd_sbdsp_create(struct snd_card *card, unsigned long port, int irq,
                     void (*irq_handler)(int, void *, struct pt_regs *), int dma8, int dma16,
                     unsigned short hardware, struct snd_sb **rchip);
// The SB16's interrupt: reads the mixer's interrupt status and acknowledges
// each source.
void snd_sb16dsp_interrupt(int irq, void *dev_id, struct pt_regs *regs);
int snd_sb16dsp_pcm(struct snd_sb *chip, int device, struct snd_pcm **rpcm);
int snd_sbmixer_new(struct snd_sb *chip);

// ---- MPU-401 UART -------------------------------------------------------------
#define MPU401_HW_MPU401 1
struct snd_rawmidi;
// Claims 2 ports, resets the UART (it answers 0xFE) and enters UART mode;
// `irq` < 0: no interrupt.
int snd_mpu401_uart_new(struct snd_card *card, int device, unsigned short hardware,
                        unsigned long port, int integrated, int irq, int irq_flags,
                        struct snd_rawmidi **rrawmidi);

// ---- OPL3 -------------------------------------------------------------------
#define OPL3_HW_AUTO 0x0000
#define OPL3_HW_OPL2 0x0200
#define OPL3_HW_OPL3 0x0300
struct snd_opl3;
struct snd_hwdep;
// Claims the two port pairs and detects the chip by its timers.
int snd_opl3_create(struct snd_card *card, unsigned long l_port, unsigned long r_port,
                    unsigned short hardware, int integrated, struct snd_opl3 **ropl3);
int snd_opl3_timer_new(struct snd_opl3 *opl3, int timer_no, int timer2_no);
int snd_opl3_hwdep_new(struct snd_opl3 *opl3, int device, int seq_device,
                       struct snd_hwdep **rhwdep);

// ---- for tests --------------------------------------------------------------------
// The registered cards and their parts as text, one line each, into `buf`
// (at most `size` bytes with the terminating zero); answers the length.
int snd_cards_listing(char *buf, int size);

#ifdef __cplusplus
}
#endif

#endif
