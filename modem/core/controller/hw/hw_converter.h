// Sample-format converters of the hardware layer: a converter joins two
// sides (rate, width, channels, byte order); bytes put into its input pipe
// come out of its output pipe converted, in passes of 5 ms of input through
// one filter (a copy, a repeating filter or the rate converter).  Also the
// helpers that validate rate pairs and formats and derive period sizes.
//
// Callers: the hardware instance; Put, Get and Mix on the sample path (the
// card's bottom half) and in the controller's task; a busy flag keeps one
// pump pass at a time.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_CONVERTER_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_CONVERTER_H

#include <stdint.h>

#include "controller/hw/hw_movers.h"
#include "controller/hw/hw_queue.h"
#include "controller/os/kobject.h"
#include "lowspeed/float_section.h"
#include "lowspeed/rate_conversion.h"

struct tagAUDIOCLIENTSTRUCT {
    uint32_t direction; // nonzero: this side is the converter's input
    uint32_t formatTag; // 1 linear PCM
    uint32_t channels;
    uint32_t rate;
    uint32_t bits;
    uint32_t startPosition;
    uint32_t flags; // kAudioMsbFirst
};
enum { kAudioMsbFirst = 4 };

struct ADATA {
    uint32_t formatTag = 1;
    uint32_t rate = 0;
    uint32_t bits = 16;
    uint32_t channels = 1;
    uint32_t blockAlign = 2;
    uint32_t pipeSize = 0;
    uint32_t framesPerPass = 0;
    uint32_t msbFirst = 0;
};

struct SAMPLING {
    uint32_t rate;
    uint32_t channels;
    uint32_t bytesPerSample;
    uint32_t basePeriodFrames;
    uint32_t periodFrames;
    uint32_t basePeriodBytes;
    uint32_t periodBytes;
    uint32_t bufferFrames;
    const char *name;
    void Print() const {}
};

enum tFilterType { kConversionFilter = 0, kMmxConversionFilter = 1, kDummyFilter = 2 };

class VFilter : public KernelObject
{
  public:
    VFilter(uint32_t inFrames, uint32_t outFrames, uint32_t inRate, uint32_t outRate);
    virtual ~VFilter();
    virtual uint32_t Pump(const void *in, void *out) = 0;
    virtual int IsValid();
    virtual void Debug(const char *) {}
    virtual void SetConversionProcedures(const ADATA &in, const ADATA &out) = 0;
    virtual const char *Kind() { return ""; }
    uint32_t InFrames() const { return m_inFrames; }
    uint32_t OutFrames() const { return m_outFrames; }

  protected:
    int m_valid = 0;
    uint32_t m_inFrames;
    uint32_t m_outFrames;
    uint32_t m_inRate;
    uint32_t m_outRate;
    void *m_inWork = nullptr;
    void *m_outWork = nullptr;
};

class VSimpleFilter : public VFilter
{
  public:
    VSimpleFilter(uint32_t frames, uint32_t rate);
    uint32_t Pump(const void *in, void *out) override;
    int IsValid() override;
    void SetConversionProcedures(const ADATA &in, const ADATA &out) override;

  private:
    SampleMover m_incoming = nullptr;
    SampleMover m_outgoing = nullptr;
};

class VDummyFilter : public VFilter
{
  public:
    VDummyFilter(uint32_t frames, uint32_t inRate, uint32_t outRate);
    uint32_t Pump(const void *in, void *out) override;
    int IsValid() override;
    void SetConversionProcedures(const ADATA &in, const ADATA &out) override;

  private:
    SampleMover m_incoming = nullptr;
    SampleMover m_outgoing = nullptr;
    uint32_t m_factor = 0;
};

class VConversionFilter : public VFilter
{
  public:
    VConversionFilter(uint32_t frames, uint32_t inRate, uint32_t outRate, int selector);
    ~VConversionFilter() override;
    uint32_t Pump(const void *in, void *out) override;
    int IsValid() override;
    void SetConversionProcedures(const ADATA &in, const ADATA &out) override;

  private:
    uint8_t m_floatArea[FLOAT_SAVE_AREA_SIZE];
    unsigned int m_floatToken = 0;
    int m_inSection = 0;
    SampleMover m_incoming = nullptr;
    SampleMover m_outgoing = nullptr;
    RateConverter *m_converter = nullptr;
};

// The vector-unit variant, never ready: its converter is not provided.
class VMMXConvertionFilter : public VFilter
{
  public:
    VMMXConvertionFilter(uint32_t frames, uint32_t inRate, uint32_t outRate, int selector);
    ~VMMXConvertionFilter() override;
    uint32_t Pump(const void *in, void *out) override;
    int IsValid() override;
    void SetConversionProcedures(const ADATA &in, const ADATA &out) override;

  private:
    SampleMover m_incoming = nullptr;
    SampleMover m_outgoing = nullptr;
    RateConverter *m_converter = nullptr;
};

class VConverter : public KernelObject
{
  public:
    virtual ~VConverter();

    int IsValid();
    uint32_t Put(const void *data, uint32_t bytes);
    uint32_t Get(void *buffer, uint32_t bytes);
    uint32_t AvailData();
    // Adds the other converter's queued output onto this one's in place, as
    // many 16-bit samples as asked and both hold; answers the samples mixed.
    uint32_t Mix(VConverter *other, uint32_t samples);
    // Input bytes that correspond to the output delivered since Reset.
    uint32_t GetCurPos();
    void Reset(uint32_t position);
    void Debug() {}
    void ProcessData();
    VSmallQueue *InputPipe() { return m_in; }
    VSmallQueue *OutputPipe() { return m_out; }
    const ADATA &InputFormat() const { return m_inFmt; }
    const ADATA &OutputFormat() const { return m_outFmt; }
    VFilter *Filter() { return m_filter; }
    int Converts() const { return m_convert; }

    static int Test(uint32_t inRate, uint32_t outRate, int selector);

  protected:
    VConverter(const tagAUDIOCLIENTSTRUCT &first, const tagAUDIOCLIENTSTRUCT &second,
               const char *name, int filterType);
    void CreatePipes(uint32_t inMs, uint32_t outMs);
    void CreateFilter(int selector, uint32_t ms = 5);

    int m_convert = 0;
    float m_ratio = 1.0f;
    uint64_t m_delivered = 0;
    uint32_t m_base = 0;
    volatile int m_busy = 0;
    VSmallQueue *m_in = nullptr;
    VSmallQueue *m_out = nullptr;
    uint8_t *m_inBlock = nullptr;
    uint8_t *m_outBlock = nullptr;
    uint32_t m_direction = 0;
    ADATA m_inFmt;
    ADATA m_outFmt;
    VFilter *m_filter = nullptr;
    const char *m_name;
    int m_filterType;
};

class VAudioConverter : public VConverter
{
  public:
    VAudioConverter(const tagAUDIOCLIENTSTRUCT &first, const tagAUDIOCLIENTSTRUCT &second,
                    const char *name, int mmx);
};

class VModemConverter : public VConverter
{
  public:
    VModemConverter(const tagAUDIOCLIENTSTRUCT &first, const tagAUDIOCLIENTSTRUCT &second,
                    const char *name, int mmx);
};

class VDummyConverter : public VConverter
{
  public:
    VDummyConverter(const tagAUDIOCLIENTSTRUCT &first, const tagAUDIOCLIENTSTRUCT &second,
                    const char *name);
};

int ConfirmAudioFormat(const tagAUDIOCLIENTSTRUCT &client);
uint32_t GetNearestRate(uint32_t rate, uint32_t base);
uint32_t CalculateSampling(const SAMPLING &reference, SAMPLING &target);

#endif
