// Converters, filters and the sampling helpers of the hardware layer.
#include "controller/hw/hw_converter.h"

#include "controller/os/sysdep.h"

namespace
{

// Movers to and from 16-bit mono (wide = false) or float (wide = true).
SampleMover incomingMover(const ADATA &f, bool toFloat)
{
    if (f.formatTag != 1)
        return nullptr;
    bool stereo = f.channels == 2;
    if (f.bits == 8)
        return toFloat ? (stereo ? Lin8S_ToFloat : Lin8M_ToFloat)
                       : (stereo ? Lin8S_To16M : Lin8M_To16M);
    if (toFloat)
        return f.msbFirst ? (stereo ? Lin16S_MSB_ToFloat : Lin16M_MSB_ToFloat)
                          : (stereo ? Lin16S_ToFloat : Lin16M_ToFloat);
    return f.msbFirst ? (stereo ? Lin16S_MSB_To16M : Lin16M_MSB_To16M)
                      : (stereo ? Lin16S_To16M : Lin16M_To16M);
}

SampleMover outgoingMover(const ADATA &f, bool fromFloat)
{
    if (f.formatTag != 1)
        return nullptr;
    bool stereo = f.channels == 2;
    if (f.bits == 8)
        return fromFloat ? (stereo ? Float_ToLin8S : Float_ToLin8M)
                         : (stereo ? Lin16M_To8S : Lin16M_To8M);
    if (fromFloat)
        return f.msbFirst ? (stereo ? Float_ToLin16S_MSB : Float_ToLin16M_MSB)
                          : (stereo ? Float_ToLin16S : Float_ToLin16M);
    return f.msbFirst ? (stereo ? Lin16M_To16S_MSB : Lin16M_To16M_MSB)
                      : (stereo ? Lin16M_To16S : Lin16M_To16M);
}

void fillFormat(ADATA &a, const tagAUDIOCLIENTSTRUCT &c)
{
    a.formatTag = c.formatTag;
    a.rate = c.rate;
    a.bits = c.bits;
    a.channels = c.channels;
    a.blockAlign = c.bits * c.channels / 8;
    a.msbFirst = (c.flags & kAudioMsbFirst) ? kAudioMsbFirst : 0;
}

uint32_t absDiff(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

} // namespace

// ---- filters -----------------------------------------------------------------------------------

VFilter::VFilter(uint32_t inFrames, uint32_t outFrames, uint32_t inRate, uint32_t outRate)
    : m_inFrames(inFrames), m_outFrames(outFrames), m_inRate(inRate), m_outRate(outRate)
{
}

VFilter::~VFilter()
{
    sysdep_free(m_inWork);
    sysdep_free(m_outWork);
}

int VFilter::IsValid()
{
    return m_valid && m_inWork && m_outWork;
}

VSimpleFilter::VSimpleFilter(uint32_t frames, uint32_t rate) : VFilter(frames, frames, rate, rate)
{
    m_inWork = frames ? sysdep_malloc(frames * 2) : nullptr;
    m_outWork = frames ? sysdep_malloc(frames * 2) : nullptr;
    m_valid = 1;
}

int VSimpleFilter::IsValid()
{
    return VFilter::IsValid() && m_incoming && m_outgoing;
}

void VSimpleFilter::SetConversionProcedures(const ADATA &in, const ADATA &out)
{
    m_incoming = incomingMover(in, false);
    m_outgoing = outgoingMover(out, false);
}

uint32_t VSimpleFilter::Pump(const void *in, void *out)
{
    if (!m_incoming || !m_outgoing)
        return 0;
    m_incoming(in, m_inWork, m_inFrames);
    sysdep_memcpy(m_outWork, m_inWork, m_inFrames * 2);
    return m_outgoing(m_outWork, out, m_inFrames);
}

VDummyFilter::VDummyFilter(uint32_t frames, uint32_t inRate, uint32_t outRate)
    : VFilter(frames, 0, inRate, outRate)
{
    if (inRate && outRate % inRate == 0 && outRate) {
        m_factor = outRate / inRate;
        m_outFrames = frames * m_factor;
        m_valid = 1;
    }
    m_inWork = frames ? sysdep_malloc(frames * 2) : nullptr;
    m_outWork = m_outFrames ? sysdep_malloc(m_outFrames * 2) : nullptr;
}

int VDummyFilter::IsValid()
{
    return VFilter::IsValid() && m_incoming && m_outgoing && m_factor;
}

void VDummyFilter::SetConversionProcedures(const ADATA &in, const ADATA &out)
{
    m_incoming = incomingMover(in, false);
    m_outgoing = outgoingMover(out, false);
}

uint32_t VDummyFilter::Pump(const void *in, void *out)
{
    if (!IsValid())
        return 0;
    m_incoming(in, m_inWork, m_inFrames);
    const int16_t *s = static_cast<const int16_t *>(m_inWork);
    int16_t *d = static_cast<int16_t *>(m_outWork);
    for (uint32_t i = 0; i < m_inFrames; ++i)
        for (uint32_t k = 0; k < m_factor; ++k)
            *d++ = s[i];
    return m_outgoing(m_outWork, out, m_outFrames);
}

VConversionFilter::VConversionFilter(uint32_t frames, uint32_t inRate, uint32_t outRate,
                                     int selector)
    : VFilter(frames, 0, inRate, outRate)
{
    m_converter = rate_conversion_create(selector != 0, inRate, outRate, (int32_t)frames);
    if (m_converter) {
        unsigned long flags;
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        sysdep_save_flags(&flags);
        sysdep_cli();
        unsigned int token = FloatPrefix(area);
        int32_t out = 0;
        if (rate_conversion_init(m_converter, (int32_t)frames, inRate, outRate, selector != 0,
                                 &out)) {
            m_outFrames = (uint32_t)out;
            m_valid = 1;
        }
        FloatSuffix(token, area);
        sysdep_restore_flags(&flags);
    }
    m_inWork = frames ? sysdep_malloc(frames * 4) : nullptr;
    m_outWork = m_outFrames ? sysdep_malloc(m_outFrames * 4) : nullptr;
}

VConversionFilter::~VConversionFilter()
{
    rate_conversion_end(m_converter);
}

int VConversionFilter::IsValid()
{
    return VFilter::IsValid() && m_incoming && m_outgoing && m_converter;
}

void VConversionFilter::SetConversionProcedures(const ADATA &in, const ADATA &out)
{
    m_incoming = incomingMover(in, true);
    m_outgoing = outgoingMover(out, true);
}

uint32_t VConversionFilter::Pump(const void *in, void *out)
{
    if (!IsValid())
        return 0;
    bool own = !m_inSection;
    if (own) {
        m_floatToken = FloatPrefix(m_floatArea);
        m_inSection = 1;
    }
    m_incoming(in, m_inWork, m_inFrames);
    int32_t count = 0;
    rate_conversion(static_cast<const float *>(m_inWork), static_cast<float *>(m_outWork),
                    m_converter, &count);
    uint32_t bytes = m_outgoing(m_outWork, out, (uint32_t)count);
    if (own) {
        m_inSection = 0;
        FloatSuffix(m_floatToken, m_floatArea);
    }
    return bytes;
}

VMMXConvertionFilter::VMMXConvertionFilter(uint32_t frames, uint32_t inRate, uint32_t outRate,
                                           int selector)
    : VFilter(frames, 0, inRate, outRate)
{
    m_converter = mmx_rate_conversion_create(selector != 0, inRate, outRate, (int32_t)frames);
    int32_t out = 0;
    if (m_converter && mmx_rate_conversion_init(m_converter, (int32_t)frames, inRate, outRate,
                                                selector != 0, &out)) {
        m_outFrames = (uint32_t)out;
        m_valid = 1;
    }
    m_inWork = frames ? sysdep_malloc(frames * 2) : nullptr;
    m_outWork = m_outFrames ? sysdep_malloc(m_outFrames * 2) : nullptr;
}

VMMXConvertionFilter::~VMMXConvertionFilter()
{
    mmx_rate_conversion_end(m_converter);
}

int VMMXConvertionFilter::IsValid()
{
    return VFilter::IsValid() && m_incoming && m_outgoing && m_converter;
}

void VMMXConvertionFilter::SetConversionProcedures(const ADATA &in, const ADATA &out)
{
    m_incoming = incomingMover(in, false);
    m_outgoing = outgoingMover(out, false);
}

uint32_t VMMXConvertionFilter::Pump(const void *, void *)
{
    return 0;
}

// ---- converters --------------------------------------------------------------------------------

VConverter::VConverter(const tagAUDIOCLIENTSTRUCT &first, const tagAUDIOCLIENTSTRUCT &second,
                       const char *name, int filterType)
    : m_name(name), m_filterType(filterType)
{
    m_direction = first.direction;
    if (first.direction) {
        fillFormat(m_inFmt, first);
        fillFormat(m_outFmt, second);
    } else {
        fillFormat(m_inFmt, second);
        fillFormat(m_outFmt, first);
    }
    m_base = first.startPosition;
    uint64_t inBytes = (uint64_t)m_inFmt.rate * m_inFmt.blockAlign;
    uint64_t outBytes = (uint64_t)m_outFmt.rate * m_outFmt.blockAlign;
    m_convert = inBytes != outBytes;
    if (m_convert && outBytes) {
        unsigned long flags;
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        sysdep_save_flags(&flags);
        sysdep_cli();
        unsigned int token = FloatPrefix(area);
        m_ratio = (float)inBytes / (float)outBytes;
        FloatSuffix(token, area);
        sysdep_restore_flags(&flags);
    }
}

VConverter::~VConverter()
{
    delete m_in;
    delete m_out;
    delete m_filter;
    sysdep_free(m_inBlock);
    sysdep_free(m_outBlock);
}

void VConverter::CreatePipes(uint32_t inMs, uint32_t outMs)
{
    m_inFmt.pipeSize = (uint32_t)((uint64_t)m_inFmt.rate * inMs * m_inFmt.blockAlign / 1000);
    m_outFmt.pipeSize = (uint32_t)((uint64_t)m_outFmt.rate * outMs * m_outFmt.blockAlign / 1000);
    m_in = new VSmallQueue(m_inFmt.pipeSize);
    m_out = new VSmallQueue(m_outFmt.pipeSize);
}

void VConverter::CreateFilter(int selector, uint32_t ms)
{
    uint32_t frames = ms * m_inFmt.rate / 1000;
    m_inFmt.framesPerPass = frames;
    if (m_inFmt.rate == m_outFmt.rate)
        m_filter = new VSimpleFilter(frames, m_inFmt.rate);
    else if (m_filterType == kMmxConversionFilter)
        m_filter = new VMMXConvertionFilter(frames, m_inFmt.rate, m_outFmt.rate, selector);
    else if (m_filterType == kDummyFilter)
        m_filter = new VDummyFilter(frames, m_inFmt.rate, m_outFmt.rate);
    else
        m_filter = new VConversionFilter(frames, m_inFmt.rate, m_outFmt.rate, selector);
    if (!m_filter)
        return;
    m_outFmt.framesPerPass = m_filter->OutFrames();
    m_filter->SetConversionProcedures(m_inFmt, m_outFmt);
    if (m_filter->IsValid()) {
        m_inBlock = static_cast<uint8_t *>(sysdep_malloc(frames * m_inFmt.blockAlign));
        if (m_outFmt.framesPerPass)
            m_outBlock =
                static_cast<uint8_t *>(sysdep_malloc(m_outFmt.framesPerPass * m_outFmt.blockAlign));
    }
}

int VConverter::IsValid()
{
    return m_in && m_out && m_filter && m_inBlock && m_outBlock && m_filter->IsValid() &&
           !m_in->GetError() && !m_out->GetError();
}

void VConverter::ProcessData()
{
    if (!IsValid())
        return;
    while (!m_busy) {
        m_busy = 1;
        uint32_t space = m_out->AvailSpace();
        uint32_t data = m_in->AvailData();
        if (space / m_outFmt.blockAlign >= m_outFmt.framesPerPass &&
            data / m_inFmt.blockAlign >= m_inFmt.framesPerPass) {
            m_in->read(m_inBlock, m_inFmt.framesPerPass * m_inFmt.blockAlign, 1);
            uint32_t bytes = m_filter->Pump(m_inBlock, m_outBlock);
            m_out->write(m_outBlock, bytes, 0);
            m_busy = 0;
        } else {
            m_busy = 0;
            break;
        }
    }
}

uint32_t VConverter::Put(const void *data, uint32_t bytes)
{
    if (!m_in)
        return 0;
    uint32_t n = m_in->write(data, bytes, 0);
    ProcessData();
    return n;
}

uint32_t VConverter::Get(void *buffer, uint32_t bytes)
{
    if (!m_out)
        return 0;
    ProcessData();
    uint32_t n = m_out->read(buffer, bytes, 1);
    m_delivered += n;
    return n;
}

uint32_t VConverter::AvailData()
{
    ProcessData();
    return m_out && !m_out->GetError() ? m_out->AvailData() : 0;
}

uint32_t VConverter::Mix(VConverter *other, uint32_t samples)
{
    if (!other || !m_out || !other->m_out || m_out->GetError() || other->m_out->GetError())
        return 0;
    uint32_t mine = m_out->AvailData() / 2, theirs = other->m_out->AvailData() / 2;
    if (samples > mine)
        samples = mine;
    if (samples > theirs)
        samples = theirs;
    uint8_t *d = m_out->GetLinearAddr();
    const uint8_t *s = other->m_out->GetLinearAddr();
    uint32_t dSize = m_out->GetSize(), sSize = other->m_out->GetSize();
    uint32_t di = m_out->readPos(), si = other->m_out->readPos();
    for (uint32_t i = 0; i < samples; ++i) {
        int16_t a, b;
        sysdep_memcpy(&a, d + di, 2);
        sysdep_memcpy(&b, s + si, 2);
        int32_t sum = (int32_t)a + b;
        if (sum > 32767)
            sum = 32767;
        else if (sum < -32767)
            sum = -32767;
        int16_t r = (int16_t)sum;
        sysdep_memcpy(d + di, &r, 2);
        di = (di + 2) % dSize;
        si = (si + 2) % sSize;
    }
    return samples;
}

uint32_t VConverter::GetCurPos()
{
    if (!m_convert)
        return (uint32_t)(m_base + m_delivered);
    // Exact in integers: delivered x (input byte rate / output byte rate).
    uint64_t inBytes = (uint64_t)m_inFmt.rate * m_inFmt.blockAlign;
    uint64_t outBytes = (uint64_t)m_outFmt.rate * m_outFmt.blockAlign;
    if (!outBytes)
        return m_base;
    return (uint32_t)(m_base + m_delivered * inBytes / outBytes);
}

void VConverter::Reset(uint32_t position)
{
    if (m_in)
        m_in->flush();
    if (m_out)
        m_out->flush();
    m_base = position;
    m_delivered = 0;
}

int VConverter::Test(uint32_t inRate, uint32_t outRate, int selector)
{
    if (inRate == outRate)
        return inRate != 0;
    if (!inRate || !outRate)
        return 0;
    unsigned long flags;
    uint8_t area[FLOAT_SAVE_AREA_SIZE];
    sysdep_save_flags(&flags);
    sysdep_cli();
    unsigned int token = FloatPrefix(area);
    int r = rate_conversion_check_combination(selector, inRate, outRate) == 0;
    FloatSuffix(token, area);
    sysdep_restore_flags(&flags);
    return r;
}

VAudioConverter::VAudioConverter(const tagAUDIOCLIENTSTRUCT &first,
                                 const tagAUDIOCLIENTSTRUCT &second, const char *name, int mmx)
    : VConverter(first, second, name, mmx ? kMmxConversionFilter : kConversionFilter)
{
    uint32_t ms = first.direction ? 100 : 400;
    CreatePipes(ms, ms);
    CreateFilter(0);
}

VModemConverter::VModemConverter(const tagAUDIOCLIENTSTRUCT &first,
                                 const tagAUDIOCLIENTSTRUCT &second, const char *name, int mmx)
    : VConverter(first, second, name, mmx ? kMmxConversionFilter : kConversionFilter)
{
    CreatePipes(200, 200);
    CreateFilter(1);
}

VDummyConverter::VDummyConverter(const tagAUDIOCLIENTSTRUCT &first,
                                 const tagAUDIOCLIENTSTRUCT &second, const char *name)
    : VConverter(first, second, name, kDummyFilter)
{
    if (first.direction) {
        CreatePipes(200, 200);
        CreateFilter(1);
    }
}

// ---- helpers -----------------------------------------------------------------------------------

int ConfirmAudioFormat(const tagAUDIOCLIENTSTRUCT &c)
{
    return c.formatTag == 1 && (c.bits == 8 || c.bits == 16) &&
           (c.channels == 1 || c.channels == 2);
}

uint32_t GetNearestRate(uint32_t rate, uint32_t base)
{
    if ((uint64_t)absDiff(rate, base) * 100 < base)
        return base;
    if ((uint64_t)absDiff(rate, 2 * base) * 100 < 2 * (uint64_t)base)
        return 2 * base;
    if ((uint64_t)absDiff(rate, base / 2) * 100 < base / 2)
        return base / 2;
    return rate;
}

uint32_t CalculateSampling(const SAMPLING &reference, SAMPLING &target)
{
    uint32_t refRate = reference.rate ? reference.rate : target.rate;
    if (!refRate)
        return target.periodFrames;
    uint32_t base = reference.basePeriodFrames, cur = reference.periodFrames;
    uint32_t buffer = reference.bufferFrames;
    target.basePeriodFrames = (uint32_t)((uint64_t)target.rate * base / refRate);
    target.periodFrames = (uint32_t)((uint64_t)target.rate * cur / refRate);
    target.basePeriodBytes = target.basePeriodFrames * target.channels * target.bytesPerSample;
    target.periodBytes = target.periodFrames * target.channels * target.bytesPerSample;
    target.bufferFrames = buffer;
    return target.periodFrames;
}
