// Channel records, the channel list and its files, old programs files.
#include <KConfig>
#include <KConfigGroup>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <cstring>
#include <gtest/gtest.h>

#include "channel.h"
#include "fixture/display.h"

namespace
{

// Gives each test its own session, in whose folder the channel files are written.
class Channels : public testing::Test
{
  protected:
    QString path(const char *name) const
    {
        return QString::fromStdString(session_.folder()) + QLatin1Char('/') + QLatin1String(name);
    }
    void write(const char *name, const std::string &text) const
    {
        fixture::writeFile(path(name).toStdString(), text);
    }
    // Sorting makes the result independent of the order in which KConfig lists the groups. The
    // order is that of text, so "channel 10" would come before "channel 2".
    static std::string groupsOf(const QString &file)
    {
        KConfig c(file, KConfig::SimpleConfig);
        QStringList g = c.groupList();
        std::sort(g.begin(), g.end());
        return g.join(QLatin1Char(',')).toStdString();
    }
    fixture::Session session_{fixture::kStandardMachine};
};

// Copying and assigning must duplicate the texts: after either, the two records hold different
// pointers, and renaming one leaves the other as it was.
TEST_F(Channels, RecordsOwnTheirTexts)
{
    std::string longName(300, 'n');
    channel a(3508, longName.c_str(), 254, 1, 2, 216, 0, 1, 5, "E11");
    // Names are cut at 254 characters, so 300 go in and 254 remain.
    EXPECT_EQ(std::strlen(a.name), 254u);
    channel b(a);
    EXPECT_NE(b.name, a.name);
    EXPECT_STREQ(b.channelId, "E11");
    a.setName("other");
    EXPECT_EQ(std::strlen(b.name), 254u);
    b = a;
    EXPECT_STREQ(b.name, "other");
    EXPECT_NE(b.name, a.name);
}

TEST_F(Channels, LoadStopsAtTheFirstMissingGroup)
{
    // Group 3 is absent, so loading ends after two records and group 4 is not reached, although it
    // is in the file. Group 2 has a frequency that is no number and lacks the other keys.
    write("gaps.ch", "[channel 1]\nChannelName=One\nChannelId=E2\nFrequency=772\nColor=254\n"
                     "Brightness=-3\nHue=4\nContrast=216\nNorm=1\nInput=0\nCountry=5\n"
                     "[channel 2]\nFrequency=abc\n"
                     "[channel 4]\nChannelName=Four\n");
    ChannelList list(path("gaps.ch"), false);
    // Hands the records that load() creates to the list, which then deletes them.
    list.setAutoDelete(true);
    list.load();
    ASSERT_EQ(list.count(), 2);
    channel *one = list.at(0);
    EXPECT_STREQ(one->name, "One");
    EXPECT_STREQ(one->channelId, "E2");
    EXPECT_EQ(std::vector<int>({one->frequency, one->color, one->brightness, one->hue,
                                one->contrast, one->norm, one->input, one->country}),
              std::vector<int>({772, 254, -3, 4, 216, 1, 0, 5}));
    // missing keys and numbers that are none read as the defaults
    channel *two = list.at(1);
    EXPECT_STREQ(two->name, "unknown");
    EXPECT_STREQ(two->channelId, "??");
    EXPECT_EQ(two->frequency, 0);
    EXPECT_EQ(two->country, 0);
}

TEST_F(Channels, SavingWritesTheGroupsInOrderAndDropsTheRest)
{
    // An empty list refuses to save and does not even create the file.
    ChannelList empty;
    EXPECT_FALSE(empty.saveAs(path("empty.ch")));
    EXPECT_FALSE(QFile::exists(path("empty.ch")));

    // The file starts with ten groups and the list holds eight records. Groups 9 and 10 must
    // vanish on saving, otherwise the next load would bring them back as stale channels.
    std::string ten;
    for (int i = 1; i <= 10; i++)
        ten += "[channel " + std::to_string(i) + "]\nChannelName=old\n";
    write("list.ch", ten);
    ChannelList list(path("list.ch"), false);
    list.setAutoDelete(true);
    for (int i = 0; i < 8; i++)
        list.append(
            new channel(772 + i, ("ch" + std::to_string(i)).c_str(), 1, 2, 3, 4, 0, 0, 5, "E2"));
    EXPECT_TRUE(list.saveAs(path("list.ch")));
    EXPECT_EQ(groupsOf(path("list.ch")),
              "channel 1,channel 2,channel 3,channel 4,channel 5,channel 6,channel 7,channel 8");
    KConfig stored(path("list.ch"), KConfig::SimpleConfig);
    KConfigGroup first(&stored, "channel 1");
    // One key for each of the ten fields of a record, the same ones the gaps.ch text spells out.
    EXPECT_EQ(first.keyList().size(), 10);
    EXPECT_EQ(first.readEntry("ChannelName", QString()), "ch0");
    EXPECT_EQ(first.readEntry("Country", 0), 5);
    ChannelList back(path("list.ch"), false);
    back.setAutoDelete(true);
    back.load();
    EXPECT_EQ(back.count(), 8);

    // another name after clearConfig: a new file
    list.clearConfig();
    EXPECT_TRUE(list.saveAs(path("copy.ch")));
    // Each "channel N," takes ten characters, so the first twenty cover two groups.
    EXPECT_EQ(groupsOf(path("copy.ch")).substr(0, 20), "channel 1,channel 2,");
}

// The list keeps a current position. Stepping off either end unsets it, and from then on next()
// gives null until first(), last() or at(index) sets a position again.
TEST_F(Channels, SteppingPastEitherEndLeavesNoCurrentEntry)
{
    ChannelList list;
    list.setAutoDelete(true);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.next(), nullptr);
    for (int i = 0; i < 3; i++)
        list.append(new channel(i, "c", 0, 0, 0, 0, 0, 0, -1, "??"));
    EXPECT_EQ(list.last()->frequency, 2);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_EQ(list.next(), nullptr); // stays unset
    EXPECT_EQ(list.first()->frequency, 0);
    EXPECT_EQ(list.prev(), nullptr);
    // Without an argument at() returns the current index, -1 when there is none; with one it makes
    // that entry current and returns it.
    EXPECT_EQ(list.at(), -1);
    EXPECT_EQ(list.at(1)->frequency, 1);
    // Removing the current entry, the one with frequency 1, moves the one behind it into its place
    // and makes that current, hence frequency 2 below.
    EXPECT_TRUE(list.remove(1));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.current()->frequency, 2);
    // without auto-delete the records stay the caller's
    ChannelList borrowing;
    // This record lives on the stack, so the list must only forget it on clear(); deleting it
    // would be undefined behaviour.
    channel kept(7, "k", 0, 0, 0, 0, 0, 0, -1, "??");
    borrowing.append(&kept);
    borrowing.clear();
    EXPECT_STREQ(kept.name, "k");
}

// Holds a channel's values with texts of its own, since the channel in readAll() and its strings
// are gone after each round of the loop.
struct Record {
    std::string name, id;
    int frequency, color, brightness, hue, contrast, norm, input, country;
};

// Reads the header line, then calls the record reader until the text ends. Failed calls show up
// only in results, which therefore can be longer than the returned list.
std::vector<Record> readAll(const std::string &text, std::vector<bool> *results = nullptr)
{
    // The explicit size keeps zero bytes in the text, and Latin-1 maps every byte to one
    // character, so binary input reaches the parser unchanged.
    QString content = QString::fromLatin1(text.data(), int(text.size()));
    QTextStream in(&content);
    int version = programsFileVersion(in.readLine());
    std::vector<Record> out;
    while (!in.atEnd()) {
        channel c;
        // Makes it visible when the reader sets no country: such a record keeps -1.
        c.country = -1;
        bool ok = c.readFromProgramsFile(in, version);
        if (results)
            results->push_back(ok);
        // The texts may be null, and a std::string must not be built from a null pointer.
        if (ok)
            out.push_back(Record{c.name ? c.name : "", c.channelId ? c.channelId : "", c.frequency,
                                 c.color, c.brightness, c.hue, c.contrast, c.norm, c.input,
                                 c.country});
    }
    return out;
}

// A Qt message handler is a plain function without a context argument, so it finds the running
// test's lines through this pointer. It is null outside ProgramsFile tests.
std::vector<std::string> *debugLines = nullptr;
void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (debugLines && type == QtDebugMsg)
        debugLines->push_back(text.toStdString());
}

// Captures debug messages for the length of a test, so that the parser's complaints can be
// compared word for word. While it is active, messages of other types are dropped.
class ProgramsFile : public Channels
{
  protected:
    ProgramsFile()
    {
        debugLines = &lines_;
        previous_ = qInstallMessageHandler(collect);
    }
    ~ProgramsFile() override
    {
        // The old handler comes back before the pointer is cleared, and both happen before lines_
        // is destroyed, so no message can reach a dead vector.
        qInstallMessageHandler(previous_);
        debugLines = nullptr;
    }
    std::vector<std::string> lines_;
    QtMessageHandler previous_;
};

bool operator==(const Record &a, const Record &b)
{
    return a.name == b.name && a.id == b.id && a.frequency == b.frequency && a.color == b.color &&
           a.brightness == b.brightness && a.hue == b.hue && a.contrast == b.contrast &&
           a.norm == b.norm && a.input == b.input && a.country == b.country;
}
// Lets a failed comparison print the fields instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Record &r)
{
    return o << r.name << "/" << r.id << " " << r.frequency << " " << r.color << " " << r.brightness
             << " " << r.hue << " " << r.contrast << " " << r.norm << " " << r.input << " "
             << r.country;
}

TEST_F(ProgramsFile, EveryVersionReads)
{
    const struct {
        const char *what;
        std::string text;
        std::vector<Record> records;
    } cases[] = {
        {"version 1",
         "### 01 programs\n# a comment\n\n*\nName: First\nFreq: 772\n"
         "Pict: 254 0 0 216\nNI: 0 1\nextra line\n",
         {{"First", "??", 772, 254, 0, 0, 216, 0, 1, -1}}},
        {"version 2",
         "### 02\n*\nName: Two\nFreq: 884\nPict: 1 2 3 4\nNI: 2 0\nCountry: 5\n",
         {{"Two", "??", 884, 1, 2, 3, 4, 2, 0, -1}}},
        {"version 3",
         "### 03\n*\nChnl: News 24\nnot a tag\nFrq: 3508 E11\nCBHC: 254 -1 2 216\n"
         "NIS: 0 0\nCntry: 5\n*\nchnl: Sport\nFRQ: 884 E4\nCntry: 5\n",
         {{"News 24", "E11", 3508, 254, -1, 2, 216, 0, 0, 5},
          {"Sport", "E4", 884, 0, 0, 0, 0, 0, 0, 5}}},
        {"version 4",
         "### 04\n*\nCntry: 9\nInput: 1\nNorm: 2\nContr: 200\nHue: -4\n"
         "Bright: 7\nColor: 250\nChId: 5A\nFrq: 2212\n  # a note\nChnl: Ch 5A\n",
         {{"Ch 5A", "5A", 2212, 250, 7, -4, 200, 2, 1, 9}}},
        {"version field 0 is 4",
         "### 00\n*\nChnl: A\nFrq: 1\nChId: x\nColor: 1\nBright: 1\n"
         "Hue: 1\nContr: 1\nNorm: 1\nInput: 1\nCntry: 1",
         {{"A", "x", 1, 1, 1, 1, 1, 1, 1, 1}}},
    };
    for (auto &c : cases)
        EXPECT_EQ(readAll(c.text), c.records) << c.what;
}

TEST_F(ProgramsFile, BrokenRecordsAndTheOnesAfterThem)
{
    std::vector<bool> results;
    // a version-4 frequency that is no number: the rest of that record is
    // refused line by line, the next record reads
    auto records = readAll("### 04\n*\nChnl: Bad\nFrq: 12x\nChId: E2\nColor: 1\n"
                           "*\nChnl: Good\nFrq: 772\nChId: E2\nColor: 1\nBright: 1\nHue: 1\n"
                           "Contr: 1\nNorm: 1\nInput: 1\nCntry: 5\n",
                           &results);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Good");
    // One entry per call of the reader. The first stops at "Frq: 12x"; the second and third meet
    // "ChId: E2" and "Color: 1" where an asterisk is due, which gives the two messages checked
    // next; the fourth begins at the asterisk and succeeds.
    EXPECT_EQ(results, std::vector<bool>({false, false, false, true}));
    EXPECT_EQ(lines_, std::vector<std::string>(2, "Error in telvan programs file, asterisk is "
                                                  "missing!"));
    // Messages pile up over the whole test, so they are cleared before each check that looks at
    // them.
    lines_.clear();
    // a version-3 frequency without a blank fails
    EXPECT_TRUE(readAll("### 03\n*\nChnl: A\nFrq: 3508\nCntry: 5\n").empty());
    lines_.clear();
    // unknown version, header shorter than six characters, no final line end, binary bytes
    EXPECT_TRUE(readAll("### 07 new\n*\nChnl: A\n").empty());
    EXPECT_EQ(lines_.front(), "Error! Channel file version 7 not supported by parser!");
    lines_.clear();
    // A header too short to hold a number is reported and treated as version 4, while a text that
    // does not start like a programs file gives -1 without being taken for one.
    EXPECT_EQ(programsFileVersion("###"), 4);
    EXPECT_EQ(lines_,
              std::vector<std::string>{"ERROR: Parsing channel file version number failed"});
    EXPECT_EQ(programsFileVersion("[channel 1]"), -1);
    // Pict needs four numbers; with three the record is refused.
    EXPECT_EQ(readAll("### 02\n*\nName: Cut\nFreq: 1\nPict: 1 2 3\nNI: 1 1\nC: 1").size(), 0u);
    std::string longName =
        "### 01\n*\nName: " + std::string(400, 'x') + "\nFreq: 2\nPict: 1 2 3 4\nNI: 0 0\nx";
    auto cut = readAll(longName);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].name.size(), 254u);
    std::string binary = "### 04\n*\nChnl: \x01\xff\x80zz\nFrq: \xfe\n";
    // The length is given because building from a plain literal would stop at the first zero byte.
    binary += std::string("\0\0\n", 3);
    EXPECT_TRUE(readAll(binary).empty());
}

// The import rewrites the same path in the channel file format. The broken second record is left
// out without failing the import, so one group remains, and an ordinary load() can then read the
// file.
TEST_F(ProgramsFile, LoadingOneWritesItBackAsAChannelFile)
{
    write("old.ch", "### 04\n*\nChnl: One\nFrq: 772\nChId: E2\nColor: 254\nBright: 0\nHue: 0\n"
                    "Contr: 216\nNorm: 0\nInput: 0\nCntry: 5\n*\nChnl: Broken\nFrq: x\n");
    ChannelList list;
    list.setAutoDelete(true);
    ASSERT_TRUE(list.loadProgramsFile(path("old.ch")));
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(groupsOf(path("old.ch")), "channel 1");
    ChannelList back(path("old.ch"), false);
    back.setAutoDelete(true);
    back.load();
    ASSERT_EQ(back.count(), 1);
    EXPECT_STREQ(back.at(0)->channelId, "E2");
}

} // namespace
