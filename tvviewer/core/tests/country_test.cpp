// The frequency tables and their walker.
#include <QString>
#include <gtest/gtest.h>

#include "country.h"

namespace
{

TEST(FrequencyTables, TheThirteenTables)
{
    // The position in this list is the table's index, which the other tests use as a number, 5 for
    // Europe West for instance.
    const std::pair<const char *, int> tables[] = {
        {"USA [broadcast]", 82},   {"USA [cable]", 133},  {"USA [cable hrc]", 133},
        {"Japan [broadcast]", 62}, {"Japan [cable]", 51}, {"Europe West", 104},
        {"Europe East", 133},      {"Italy", 11},         {"Newzealand", 60},
        {"Australia", 53},         {"Ireland", 58},       {"France [SECAM]", 94},
        {"China [broadcast]", 94},
    };
    for (int i = 0; i < kFrequencyTables; i++) {
        EXPECT_STREQ(frequencyTable(i).name, tables[i].first);
        EXPECT_EQ(frequencyTable(i).count, tables[i].second) << tables[i].first;
        EXPECT_EQ(countryNames[i].index, i);
        EXPECT_STREQ(countryNames[i].name, tables[i].first);
    }
    // The name list has one entry more than there are tables; index -1 and a null name mark its
    // end.
    EXPECT_EQ(countryNames[kFrequencyTables].index, -1);
    EXPECT_EQ(countryNames[kFrequencyTables].name, nullptr);
    // a few entries of the runs
    const struct {
        int table, entry;
        const char *name;
        int kHz;
    } entries[] = {
        {0, 0, "2", 55250},     {0, 81, "83", 885250},   {1, 125, "T7", 8250},
        {1, 132, "T14", 50250}, {2, 0, "1", 72000},      {5, 3, "S01", 69250},
        {5, 13, "E12", 224250}, {5, 14, "SE1", 105250},  {6, 0, "R1", 49750},
        {6, 29, "E2", 48250},   {7, 8, "10", 210250},    {9, 6, "5A", 138250},
        {11, 4, "K05", 176000}, {11, 28, "H03", 319250}, {12, 93, "94", 855250},
    };
    // Several rows are the last of their table, such as entry 81 of 82 in table 0, so a run that
    // is too short or shifted shows up.
    for (auto &e : entries) {
        const FrequencyEntry &f = frequencyTable(e.table).entries[e.entry];
        EXPECT_STREQ(f.name, e.name) << e.table << ":" << e.entry;
        EXPECT_EQ(f.kHz, e.kHz) << e.table << ":" << e.entry;
    }
}

TEST(FrequencyTables, Selection)
{
    // Valid indexes are 0 to 12. An index outside them, or a name that differs only in case,
    // selects table 0 instead of failing.
    const struct {
        country *c;
        const char *name;
    } cases[] = {
        {new country(13), "USA [broadcast]"},
        {new country(-1), "USA [broadcast]"},
        {new country("Europe west"), "USA [broadcast]"},
        {new country("Europe West"), "Europe West"},
        {new country(12), "China [broadcast]"},
    };
    for (auto &c : cases) {
        EXPECT_STREQ(c.c->name(), c.name);
        EXPECT_EQ(c.c->fineTuneSteps(), 31);
        delete c.c;
    }
    for (int i = 0; i < kFrequencyTables; i++)
        EXPECT_EQ(country(i).fineTuneSteps(), 31);
}

TEST(FrequencyTables, FrequenciesAndNames)
{
    country west("Europe West");
    // Frequencies count sixteenths of a MHz: 48250 kHz * 16 / 1000 = 772.
    EXPECT_EQ(west.lowestFrequency(), 772);
    EXPECT_EQ(west.highestFrequency(), 13684);
    // 3508 is 219.25 MHz, which is 5 MHz below E12 at 224.25 and so out of its reach.
    EXPECT_STREQ(west.frequencyToName(3508), "E11");
    // strictly within 4 MHz: 220.25 MHz is E11's, 221.25 MHz E12's
    EXPECT_STREQ(west.frequencyToName(3524), "E11");
    // 3540 is 221.25 MHz, 3 MHz below E12.
    EXPECT_STREQ(west.frequencyToName(3540), "E12");
    EXPECT_EQ(west.frequencyToName(100), nullptr);
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("S1"), 0), 69250 * 16 / 1000);
    // The second argument is an offset added to the result: 1108 + 2 = 1110.
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("S01"), 2), 69250 * 16 / 1000 + 2);
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("E5"), 0), 2804);
    // Names are case-sensitive, and an unknown one gives -1.
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("e5"), 0), -1);
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("E99"), 0), -1);
    EXPECT_EQ(west.nameToFrequency(QStringLiteral("21"), 0), 7540);
    country australia("Australia");
    EXPECT_EQ(australia.nameToFrequency(QStringLiteral("5A"), 0), 102250 * 16 / 1000);
    // where two entries are near, the later one wins
    country italy("Italy");
    EXPECT_STREQ(italy.frequencyToName(210250 * 16 / 1000), "10");
}

TEST(FrequencyTables, SteppingWrapsBothWays)
{
    country west(5);
    char name[255];
    EXPECT_EQ(west.firstChannel(name), 772);
    EXPECT_STREQ(name, "E2");
    // Going back from the first entry wraps to the last: channel 69 lies 48 steps of 8 MHz above
    // channel 21, 7540 + 6144 = 13684.
    EXPECT_EQ(west.prevChannel(name), 471250 * 16 / 1000 + 48 * 8000 * 16 / 1000);
    EXPECT_STREQ(name, "69");
    EXPECT_EQ(west.currentIndex(), 103);
    EXPECT_EQ(west.nextChannel(name), 772);
    EXPECT_STREQ(name, "E2");
    // Without a buffer for the name the call returns 0 and does not step, so the index stays 0.
    EXPECT_EQ(west.nextChannel(nullptr), 0);
    EXPECT_EQ(west.currentIndex(), 0);
    EXPECT_TRUE(west.findChannel("SE11"));
    EXPECT_EQ(west.currentChannel(name), 231250 * 16 / 1000);
    // A failed search does not keep the old position; it goes back to the first entry.
    EXPECT_FALSE(west.findChannel("se11"));
    EXPECT_EQ(west.currentIndex(), 0);
}

} // namespace
