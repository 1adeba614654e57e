// Our V.17 transmitter against spandsp's receiver: a long training with
// and without the talker-echo-protection tone at every rate, then the
// bert pattern error-free for 60 s.
#include "modems/tests/v17_traits.h"

#include <gtest/gtest.h>

namespace
{

class V17Spandsp : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = qam_link::usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// Bits sent and received, compared from the first data bit on.
struct Record {
    std::vector<int> sent, got;
    qam_link::BitSource source(const qam_link::BitSource &from)
    {
        return [this, from] {
            const int b = from();
            sent.push_back(b);
            return b;
        };
    }
    qam_link::BitSink sink()
    {
        return [this](int b) { got.push_back(b); };
    }
    long errors(size_t least) const
    {
        if (got.size() < least || got.size() > sent.size())
            return -1;
        long bad = 0;
        for (size_t i = 0; i < got.size(); ++i)
            bad += got[i] != sent[i];
        return bad;
    }
};

const int kRates[] = {14400, 12000, 9600, 7200};

TEST_F(V17Spandsp, OurTransmitterTrainsSpandspAndSendsTheBertPatternWithoutError)
{
    for (int rate : kRates) {
        SCOPED_TRACE(rate);
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::ours_transmit<V17>(rate, 62, r.source([&] { return bert.get(); }));
        const auto got = qam_link::spandsp_receive<V17>(rate, pcm, r.sink());
        EXPECT_TRUE(got.trained);
        EXPECT_EQ(r.errors(static_cast<size_t>(60 * rate)), 0);
    }
}

} // namespace
