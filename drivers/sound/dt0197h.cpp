// pnpaudio: the driver of the Diamond Tech. DT-0197H Plug and Play sound
// cards.  It finds the cards through the ISA Plug and Play layer,
// configures their audio, MPU-401 and OPL logical devices and registers
// each card with the sound-card framework, whose component drivers do the
// rest.
#include "linux24/isapnp.h"
#include "sound/snd.h"

// The per-slot parameter arrays are both input and output: they carry the user's choices into the
// configuration step and bring the values in use back out for the component drivers and the card's
// long name. Loading hands the cards found to the detect callback, which gives a card the next
// enabled slot and probes it: allocate, configure, attach the parts, register. A failure of the
// audio part refuses the card, while a silent MIDI or FM part only leaves the card without it.
// Teardown runs through freeing the card, whose private_free hook deactivates the logical devices.
MODULE_KERNEL_VERSION("2.4.18-5mrvsmp");

// Per slot; 0xffff leaves the choice to Plug and Play, and after the
// configuration each holds the value in use.
static int snd_index[SNDRV_CARDS] = {-1, -1, -1, -1, -1, -1, -1, -1};
static char *snd_id[SNDRV_CARDS];
// Only slot 0 is enabled by default, so a second card is taken only with a setting such as
// snd_enable=1,1.
static int snd_enable[SNDRV_CARDS] = {1, 0, 0, 0, 0, 0, 0, 0};
// Slots 1 to 7 start at -1, not at the automatic value: enabling one without giving it a port
// makes the configuration refuse the card with -EINVAL.
static long snd_port[SNDRV_CARDS] = {SNDRV_AUTO_PORT, -1, -1, -1, -1, -1, -1, -1};
// In slots 1 to 7 the -1 here and in snd_fm_port switches the part off, so a second card given
// just an audio port comes up without MIDI and FM.
static long snd_mpu_port[SNDRV_CARDS] = {SNDRV_AUTO_PORT, -1, -1, -1, -1, -1, -1, -1};
static long snd_fm_port[SNDRV_CARDS] = {SNDRV_AUTO_PORT, -1, -1, -1, -1, -1, -1, -1};
static int snd_irq[SNDRV_CARDS] = {SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ,
                                   SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ};
static int snd_mpu_irq[SNDRV_CARDS] = {SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ,
                                       SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ,
                                       SNDRV_AUTO_IRQ, SNDRV_AUTO_IRQ};
static int snd_dma8[SNDRV_CARDS] = {SNDRV_AUTO_DMA, SNDRV_AUTO_DMA, SNDRV_AUTO_DMA, SNDRV_AUTO_DMA,
                                    SNDRV_AUTO_DMA, SNDRV_AUTO_DMA, SNDRV_AUTO_DMA, SNDRV_AUTO_DMA};

// "1-8i" accepts one to eight comma-separated integers, one per slot; "l" stands for long and "s"
// for a string, so the letter must match the array's element type.
MODULE_PARM(snd_index, "1-8i");
MODULE_PARM_DESC(snd_index, "Index value for dt0197h based soundcard.");
MODULE_GENERIC_STRING(info_parm_snd_index,
                      "enable:(snd_enable),allows:{{0,7}},unique,skill:required,dialog:list");
MODULE_PARM(snd_id, "1-8s");
MODULE_PARM_DESC(snd_id, "ID string for dt0197h based soundcard.");
MODULE_GENERIC_STRING(info_parm_snd_id, "enable:(snd_enable),unique");
MODULE_PARM(snd_enable, "1-8i");
MODULE_PARM_DESC(snd_enable, "Enable dt0197h based soundcard.");
MODULE_GENERIC_STRING(info_parm_snd_enable,
                      "allows:{{0,Disabled},{1,Enabled}},default:0,dialog:check");
MODULE_PARM(snd_port, "1-8l");
MODULE_PARM_DESC(snd_port, "Port # for dt0197h driver.");
// This text only describes the parameter to configuration tools. The driver does not enforce it:
// the automatic value 0xffff lies outside the range given here and is still accepted.
MODULE_GENERIC_STRING(info_parm_snd_port, "enable:(snd_enable),allows:{{0,0x3fff}},base:16");
MODULE_PARM(snd_mpu_port, "1-8l");
MODULE_PARM_DESC(snd_mpu_port, "MPU-401 port # for dt0197h driver.");
MODULE_GENERIC_STRING(info_parm_snd_mpu_port, "enable:(snd_enable),allows:{{0,0x3fff}},base:16");
MODULE_PARM(snd_fm_port, "1-8l");
MODULE_PARM_DESC(snd_fm_port, "FM port # for dt0197h driver.");
MODULE_GENERIC_STRING(info_parm_snd_fm_port, "enable:(snd_enable),allows:{{0,0x3fff}},base:16");
MODULE_PARM(snd_irq, "1-8i");
MODULE_PARM_DESC(snd_irq, "IRQ # for dt0197h driver.");
MODULE_GENERIC_STRING(info_parm_snd_irq,
                      "enable:(snd_enable),allows:{{5},{7},{9},{10,12},{14,15}},dialog:list");
MODULE_PARM(snd_mpu_irq, "1-8i");
MODULE_PARM_DESC(snd_mpu_irq, "MPU-401 IRQ # for dt0197h driver.");
MODULE_GENERIC_STRING(info_parm_snd_mpu_irq,
                      "enable:(snd_enable),allows:{{5},{7},{9},{10,12},{14,15}},dialog:list");
MODULE_PARM(snd_dma8, "1-8i");
MODULE_PARM_DESC(snd_dma8, "8-bit DMA # for dt0197h driver.");
MODULE_GENERIC_STRING(info_parm_snd_dma8, "enable:(snd_enable),allows:{{0,1},{3}},dialog:list");

namespace
{

// The card's private record: its logical devices while in use.
struct snd_card_dt0197h {
    // A non-null pointer makes snd_card_dt0197h_deactivate switch that device off, so a device
    // active for another owner must not stay recorded here.
    struct isapnp_dev *dev;
    struct isapnp_dev *devmpu;
    struct isapnp_dev *devopl;
};

// Holds registered cards only; an entry stays null for a slot that got none.
struct snd_card *snd_dt0197h_cards[SNDRV_CARDS];
// This array and the next pass the card and its matching table entry from the detect callback to
// the configuration, because the probe takes only a slot number.
struct isapnp_card *snd_dt0197h_isapnp_cards[SNDRV_CARDS];
const struct isapnp_card_id *snd_dt0197h_isapnp_id[SNDRV_CARDS];

// The next slot a card found tries.
int snd_dt0197h_slot;

// RWB1688 with @@@0001 (audio), @X@0001 (MPU-401) and @H@0001 (OPL).
struct isapnp_card_id snd_dt0197h_pnpids[] = {
    {0, 0xE24A, 0x8816, {{0x0000, 0x0100}, {0x0003, 0x0100}, {0x0001, 0x0100}}},
    {0, 0, 0, {}},
};

// A port parameter that names no port: the part stays unused.  Ports are
// programmed into the card only from 1 to 0xffff (0xffff: its own choice).
bool unusable_port(long port)
{
    // For example -1, 0 and 0x10000 are unusable, 0x220 and 0x3000 pass. Passing does not mean the
    // card can decode the port; that shows when the device is activated.
    return port <= 0 || port > 0xffff;
}

// Finds the three logical devices, then configures audio, MPU-401 and OPL in that order. Returns 0
// even when MIDI or FM could not be set up; their port parameter is then -1, which tells the probe
// to leave the part alone. On a negative result the caller frees the card, and that deactivates
// every device still recorded in acard.
int snd_card_dt0197h_isapnp(int dev, struct snd_card_dt0197h *acard)
{
    const struct isapnp_card_id *id = snd_dt0197h_isapnp_id[dev];
    struct isapnp_card *card = snd_dt0197h_isapnp_cards[dev];
    struct isapnp_dev *pdev;

    acard->dev = isapnp_find_dev(card, id->devs[0].vendor, id->devs[0].function, nullptr);
    if (acard->dev && acard->dev->active) {
        // The device belongs to someone else. Forgetting it before returning keeps the caller's
        // cleanup from switching it off.
        acard->dev = nullptr;
        return -EBUSY;
    }
    acard->devmpu = isapnp_find_dev(card, id->devs[1].vendor, id->devs[1].function, nullptr);
    if (acard->devmpu && acard->devmpu->active) {
        acard->dev = acard->devmpu = nullptr;
        return -EBUSY;
    }
    acard->devopl = isapnp_find_dev(card, id->devs[2].vendor, id->devs[2].function, nullptr);
    if (acard->devopl && acard->devopl->active) {
        acard->dev = acard->devmpu = acard->devopl = nullptr;
        return -EBUSY;
    }
    // Without its audio device the card is of no use.
    if (!acard->dev) {
        // Nothing has been activated yet, so the other two devices are dropped and the cleanup
        // leaves them untouched.
        acard->devmpu = acard->devopl = nullptr;
        printk(KERN_ERR "dt0197h: the card has no audio device\n");
        return -ENODEV;
    }
    if (snd_port[dev] != SNDRV_AUTO_PORT && unusable_port(snd_port[dev])) {
        acard->dev = acard->devmpu = acard->devopl = nullptr;
        printk(KERN_ERR "dt0197h: no usable audio port (%ld)\n", snd_port[dev]);
        return -EINVAL;
    }

    pdev = acard->dev;
    // The order prepare, change, activate matters: prepare resets the resources to automatic
    // choice, so fixed values written before it would be lost, and activate then programs the
    // result.
    if (pdev->prepare(pdev) < 0)
        return -EAGAIN;
    // A fixed port claims 16 addresses, for example 0x240 to 0x24f.
    if (snd_port[dev] != SNDRV_AUTO_PORT)
        isapnp_resource_change(&pdev->resource[0], (unsigned long)snd_port[dev], 16);
    if (snd_dma8[dev] != SNDRV_AUTO_DMA)
        isapnp_resource_change(&pdev->dma_resource[0], (unsigned long)snd_dma8[dev], 1);
    if (snd_irq[dev] != SNDRV_AUTO_IRQ)
        isapnp_resource_change(&pdev->irq_resource[0], (unsigned long)snd_irq[dev], 1);
    if (pdev->activate(pdev) < 0) {
        printk(KERN_ERR "dt0197h: AUDIO isapnp configure failure\n");
        return -EBUSY;
    }
    // Read back what Plug and Play settled on: an automatic 0xffff becomes, say, 0x220. The probe
    // passes these values on, so they must be real ones by then.
    snd_port[dev] = (long)pdev->resource[0].start;
    snd_dma8[dev] = (int)pdev->dma_resource[0].start;
    snd_irq[dev] = (int)pdev->irq_resource[0].start;

    pdev = acard->devmpu;
    // Requires the device to exist. With a port of 0 MIDI is skipped but FM is still configured,
    // whereas a missing device falls to the last branch, which gives up both.
    if (pdev && snd_mpu_port[dev] != SNDRV_AUTO_PORT && unusable_port(snd_mpu_port[dev])) {
        // MIDI not wanted: the device stays inactive.
        acard->devmpu = nullptr;
        snd_mpu_port[dev] = -1;
    } else if (pdev && pdev->prepare(pdev) >= 0) {
        if (snd_mpu_port[dev] != SNDRV_AUTO_PORT)
            isapnp_resource_change(&pdev->resource[0], (unsigned long)snd_mpu_port[dev], 2);
        if (snd_mpu_irq[dev] != SNDRV_AUTO_IRQ)
            isapnp_resource_change(&pdev->irq_resource[0], (unsigned long)snd_mpu_irq[dev], 1);
        if (pdev->activate(pdev) < 0) {
            printk(KERN_ERR "dt0197h: MPU-401 isapnp configure failure\n");
            // Losing MIDI does not refuse the card; execution goes on to the FM part.
            acard->devmpu = nullptr;
            snd_mpu_port[dev] = -1;
        } else {
            snd_mpu_port[dev] = (long)pdev->resource[0].start;
            snd_mpu_irq[dev] = (int)pdev->irq_resource[0].start;
        }
    } else {
        // Neither MIDI nor FM is configured: no part may be probed at a
        // port the card never got.
        snd_mpu_port[dev] = -1;
        snd_fm_port[dev] = -1;
        return 0;
    }

    pdev = acard->devopl;
    if (pdev && snd_fm_port[dev] != SNDRV_AUTO_PORT && unusable_port(snd_fm_port[dev])) {
        acard->devopl = nullptr;
        snd_fm_port[dev] = -1;
    } else if (pdev && pdev->prepare(pdev) >= 0) {
        // Four addresses, for example 0x388 to 0x38b; the probe uses the base and the base plus 2.
        if (snd_fm_port[dev] != SNDRV_AUTO_PORT)
            isapnp_resource_change(&pdev->resource[0], (unsigned long)snd_fm_port[dev], 4);
        if (pdev->activate(pdev) < 0) {
            printk(KERN_ERR "dt0197h: OPL isapnp configure failure\n");
            acard->devopl = nullptr;
            snd_fm_port[dev] = -1;
        } else {
            snd_fm_port[dev] = (long)pdev->resource[0].start;
        }
    } else {
        snd_fm_port[dev] = -1;
    }
    return 0;
}

// Each pointer is cleared after its device is switched off, so a repeated call does nothing.
void snd_card_dt0197h_deactivate(struct snd_card_dt0197h *acard)
{
    if (acard->dev) {
        acard->dev->deactivate(acard->dev);
        acard->dev = nullptr;
    }
    if (acard->devmpu) {
        acard->devmpu->deactivate(acard->devmpu);
        acard->devmpu = nullptr;
    }
    if (acard->devopl) {
        acard->devopl->deactivate(acard->devopl);
        acard->devopl = nullptr;
    }
}

void snd_card_dt0197h_free(struct snd_card *card)
{
    struct snd_card_dt0197h *acard = (struct snd_card_dt0197h *)card->private_data;
    if (acard)
        snd_card_dt0197h_deactivate(acard);
}

// Builds one card for the slot. Once the card exists, every failing path frees it, which also
// undoes the device configuration; acard lies in the card's private data and must not be used
// after that.
int snd_card_dt0197h_probe(int dev)
{
    struct snd_card *card;
    struct snd_card_dt0197h *acard;
    struct snd_sb *chip;
    struct snd_opl3 *opl3;
    int err;

    card = snd_card_new(snd_index[dev], snd_id[dev], THIS_MODULE, sizeof(struct snd_card_dt0197h));
    if (!card)
        return -ENOMEM;
    acard = (struct snd_card_dt0197h *)card->private_data;
    // Set before the devices are configured, so that even an early failure deactivates them
    // through snd_card_free.
    card->private_free = snd_card_dt0197h_free;

    if ((err = snd_card_dt0197h_isapnp(dev, acard)) != 0) {
        snd_card_free(card);
        return err;
    }
    // The -1 stands for no 16-bit DMA channel; the driver configures just the 8-bit one.
    if ((err = snd_sbdsp_create(card, (unsigned long)snd_port[dev], snd_irq[dev],
                                snd_sb16dsp_interrupt, snd_dma8[dev], -1, SB_HW_AUTO, &chip)) < 0) {
        snd_card_free(card);
        return err;
    }
    if ((err = snd_sb16dsp_pcm(chip, 0, nullptr)) < 0) {
        snd_card_free(card);
        return err;
    }
    if ((err = snd_sbmixer_new(chip)) < 0) {
        snd_card_free(card);
        return err;
    }
    // Skips a part marked -1 by the configuration. If the UART does not answer, the card is still
    // registered, without MIDI.
    if (snd_mpu_port[dev] > 0) {
        if (snd_mpu401_uart_new(card, 0, MPU401_HW_MPU401, (unsigned long)snd_mpu_port[dev], 0,
                                snd_mpu_irq[dev], SA_INTERRUPT, nullptr) < 0)
            printk(KERN_ERR "dt0197h: no MPU-401 device at 0x%lx ?\n", snd_mpu_port[dev]);
    }
    if (snd_fm_port[dev] > 0) {
        if (snd_opl3_create(card, (unsigned long)snd_fm_port[dev],
                            (unsigned long)snd_fm_port[dev] + 2, OPL3_HW_AUTO, 0, &opl3) < 0) {
            printk(KERN_ERR "dt0197h: no OPL device at 0x%lx-0x%lx ?\n", snd_fm_port[dev],
                   snd_fm_port[dev] + 2);
        } else {
            // Once the OPL chip has answered, a failure to add its timers or its hwdep device
            // refuses the whole card, unlike a chip that stays silent.
            if ((err = snd_opl3_timer_new(opl3, 0, 1)) < 0) {
                snd_card_free(card);
                return err;
            }
            if ((err = snd_opl3_hwdep_new(opl3, 0, 1, nullptr)) < 0) {
                snd_card_free(card);
                return err;
            }
        }
    }
    // The names are filled in before registration, since registering makes the card visible to
    // others.
    strcpy(card->driver, "DT-0197H");
    strcpy(card->shortname, "Diamond Tech. DT-0197H");
    sprintf(card->longname, "%s soundcard, %s at 0x%lx, irq %d, dma %d", card->shortname,
            chip->name, chip->port, snd_irq[dev], snd_dma8[dev]);
    if ((err = snd_card_register(card)) < 0) {
        snd_card_free(card);
        return err;
    }
    // Stored only after registration succeeded, so cleanup_module cannot free a card that a
    // failing path has already freed.
    snd_dt0197h_cards[dev] = card;
    return 0;
}

// Called for a matching card. With the default settings the first card takes slot 0; a second one
// skips the disabled slots 1 to 7 and gets -ENODEV.
int snd_dt0197h_isapnp_detect(struct isapnp_card *card, const struct isapnp_card_id *id)
{
    for (; snd_dt0197h_slot < SNDRV_CARDS; snd_dt0197h_slot++) {
        int dev = snd_dt0197h_slot;
        if (!snd_enable[dev])
            continue;
        snd_dt0197h_isapnp_cards[dev] = card;
        snd_dt0197h_isapnp_id[dev] = id;
        int res = snd_card_dt0197h_probe(dev);
        // The slot number does not advance on failure, so the next card tries this same slot.
        if (res < 0)
            return res;
        // The return bypasses the loop's own increment, so the used slot has to be stepped over
        // here.
        snd_dt0197h_slot++;
        return 0;
    }
    return -ENODEV;
}

} // namespace

MODULE_DEVICE_TABLE(isapnp, snd_dt0197h_pnpids);

extern "C" int init_module(void)
{
    int cards = isapnp_probe_cards(snd_dt0197h_pnpids, snd_dt0197h_isapnp_detect);
    // With no card accepted the load itself fails, and whatever error a probe gave, the loader
    // sees -ENODEV.
    if (cards <= 0) {
        printk(KERN_ERR "no DT-0197H based soundcards found\n");
        return -ENODEV;
    }
    return 0;
}

extern "C" void cleanup_module(void)
{
    // Freeing a card reaches snd_card_dt0197h_free, which deactivates its devices.
    for (int idx = 0; idx < SNDRV_CARDS; idx++)
        snd_card_free(snd_dt0197h_cards[idx]);
}
