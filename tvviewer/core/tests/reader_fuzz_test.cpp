// The channel file and the old programs file read back after random damage:
// seeded byte flips, cuts, repeats and inserted bytes of a good file, many
// rounds each.  Under the sanitizers a read past a buffer or a bad value
// fails at once; the records that survive keep their texts bounded.
#include <QString>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "channel.h"
#include "fixture/display.h"

namespace
{

// A small repeatable generator (xorshift).
class Damage
{
  public:
    explicit Damage(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A few damages of one kind or another.
    std::string of(const std::string &good)
    {
        std::string s = good;
        const unsigned rounds = 1 + next() % 6;
        static const char kBytes[] = {'\0', '\n', '[',    ']',    '=', ':',
                                      '*',  '#',  '\xff', '\x80', ' '};
        for (unsigned r = 0; r < rounds && !s.empty(); ++r) {
            const size_t at = next() % s.size();
            switch (next() % 5) {
            case 0:
                s[at] = static_cast<char>(next());
                break;
            case 1:
                s.erase(at, 1 + next() % 40);
                break;
            case 2:
                s.insert(at, s.substr(at, 1 + next() % 200));
                break;
            case 3:
                s.insert(at, 1, kBytes[next() % sizeof kBytes]);
                break;
            default:
                s.insert(at, std::string(1 + next() % 600, static_cast<char>('0' + next() % 10)));
                break;
            }
        }
        return s;
    }

  private:
    uint32_t state_;
};

const char kChannelFile[] =
    "[channel 1]\nChannelName=One\nChannelId=E2\nFrequency=772\nColor=254\nBrightness=-3\n"
    "Hue=4\nContrast=216\nNorm=1\nInput=0\nCountry=5\n"
    "[channel 2]\nChannelName=Two\nChannelId=E5\nFrequency=2232\nColor=200\nBrightness=0\n"
    "Hue=0\nContrast=216\nNorm=0\nInput=1\nCountry=5\n";

const char kProgramsFile[] =
    "### 04\n*\nChnl: One\nFrq: 772\nChId: E2\nColor: 254\nBright: 0\nHue: 0\nContr: 216\n"
    "Norm: 0\nInput: 0\nCntry: 5\n*\nChnl: Two\nFrq: 2232\nChId: E5\nColor: 200\nBright: 1\n"
    "Hue: 2\nContr: 100\nNorm: 1\nInput: 1\nCntry: 3\n";

void expectBounded(ChannelList &list)
{
    for (int i = 0; i < list.count(); ++i) {
        const channel *c = list.at(i);
        ASSERT_NE(c, nullptr);
        // A record without a name line has none; its readers allow for it.
        if (c->name) {
            EXPECT_LE(std::strlen(c->name), 254u);
        }
        if (c->channelId) {
            EXPECT_LE(std::strlen(c->channelId), 254u);
        }
    }
}

class DamagedFiles : public testing::Test
{
  protected:
    QString path(const char *name) const
    {
        return QString::fromStdString(session_.folder()) + QLatin1Char('/') + QLatin1String(name);
    }
    fixture::Session session_{fixture::kStandardMachine};
};

TEST_F(DamagedFiles, ChannelFilesReadWithoutHarm)
{
    Damage d(20270101);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        fixture::writeFile(path("damaged.ch").toStdString(), d.of(kChannelFile));
        ChannelList list(path("damaged.ch"), false);
        list.setAutoDelete(true);
        list.load();
        EXPECT_LE(list.count(), 40);
        expectBounded(list);
    }
}

TEST_F(DamagedFiles, ProgramsFilesReadWithoutHarm)
{
    Damage d(4711);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        fixture::writeFile(path("old.ch").toStdString(), d.of(kProgramsFile));
        ChannelList list;
        list.setAutoDelete(true);
        list.loadProgramsFile(path("old.ch"));
        EXPECT_LE(list.count(), 40);
        expectBounded(list);
    }
}

} // namespace
