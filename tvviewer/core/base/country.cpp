/*
 * Expands compact runs of channels into one frequency table per region, and lets a country object
 * walk one table, look up names and convert between kHz and tuner units. The tables are built
 * once, by the first call that reaches tables(), and stay in place until the program ends, so a
 * country object keeps a bare pointer to its entries. setCountry picks the table and resets the
 * position current_, which the walking methods and findChannel share; frequencyToName and
 * nameToFrequency leave it alone. Order inside a table matters: walking follows it, and
 * frequencyToName prefers later entries.
 */
#include "country.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A run of channels a..b: the same prefix, numbers counting up (as many
// digits as the first has), the first at kHz, each next one step higher.
// A single entry is a run of one.
struct Run {
    const char *first;
    const char *last;
    int kHz;
    int step;
};

// A new run starts where the spacing breaks: channel 4 lies at 67250, and one more step would give
// 73250, but channel 5 is at 77250. The step of a single entry is not read.
const Run kUsaBroadcast[] = {{"2", "4", 55250, 6000},
                             {"5", "5", 77250, 0},
                             {"6", "6", 83250, 0},
                             {"7", "13", 175250, 6000},
                             {"14", "83", 471250, 6000}};
// Numbers do not follow frequency here: 95 to 99 start at 91250, below 14 at 121250, and the last
// run holds the lowest carriers.
const Run kUsaCable[] = {{"1", "1", 73250, 0},         {"2", "4", 55250, 6000},
                         {"5", "5", 77250, 0},         {"6", "6", 83250, 0},
                         {"7", "13", 175250, 6000},    {"14", "22", 121250, 6000},
                         {"23", "94", 217250, 6000},   {"95", "99", 91250, 6000},
                         {"100", "125", 649250, 6000}, {"T7", "T14", 8250, 6000}};
// The same channels as kUsaCable, 1250 kHz lower, except 5 and 6, which lie 750 kHz higher.
const Run kUsaCableHrc[] = {{"1", "1", 72000, 0},         {"2", "4", 54000, 6000},
                            {"5", "5", 78000, 0},         {"6", "6", 84000, 0},
                            {"7", "13", 174000, 6000},    {"14", "22", 120000, 6000},
                            {"23", "94", 216000, 6000},   {"95", "99", 90000, 6000},
                            {"100", "125", 648000, 6000}, {"T7", "T14", 7000, 6000}};
const Run kJapanBroadcast[] = {{"1", "3", 91250, 6000},
                               {"4", "7", 171250, 6000},
                               {"8", "12", 193250, 6000},
                               {"13", "62", 471250, 6000}};
const Run kJapanCable[] = {{"13", "21", 109250, 6000},
                           {"22", "22", 165250, 0},
                           {"23", "23", 223250, 0},
                           {"24", "27", 231250, 6000},
                           {"28", "63", 253250, 6000}};
const Run kEuropeWest[] = {{"E2", "E4", 48250, 7000},      {"S01", "S03", 69250, 7000},
                           {"E5", "E12", 175250, 7000},    {"SE1", "SE10", 105250, 7000},
                           {"SE11", "SE20", 231250, 7000}, {"S21", "S41", 303250, 8000},
                           {"21", "69", 471250, 8000}};
// From E2 on these runs repeat kEuropeWest. As frequencyToName searches from the end, a carrier
// found in both halves gets the western name: 175250 gives E5, not R6.
const Run kEuropeEast[] = {
    {"R1", "R1", 49750, 0},         {"R2", "R2", 59250, 0},         {"R3", "R3", 77250, 0},
    {"R4", "R4", 84250, 0},         {"R5", "R5", 93250, 0},         {"R6", "R12", 175250, 8000},
    {"SR1", "SR8", 111250, 8000},   {"SR11", "SR19", 231250, 8000}, {"E2", "E4", 48250, 7000},
    {"S01", "S03", 69250, 7000},    {"E5", "E12", 175250, 7000},    {"SE1", "SE10", 105250, 7000},
    {"SE11", "SE20", 231250, 7000}, {"S21", "S41", 303250, 8000},   {"21", "69", 471250, 8000}};
// Channels 9 and 10 share 210250; frequencyToName answers 10, the later one.
const Run kItaly[] = {{"2", "2", 53750, 0},      {"3", "3", 62250, 0},  {"4", "4", 82250, 0},
                      {"5", "7", 175250, 8500},  {"8", "8", 201250, 0}, {"9", "9", 210250, 0},
                      {"10", "12", 210250, 7000}};
const Run kNewzealand[] = {{"1", "1", 45250, 0},
                           {"2", "2", 55250, 0},
                           {"3", "3", 62250, 0},
                           {"4", "11", 175250, 7000},
                           {"21", "69", 471250, 8000}};
const Run kAustralia[] = {
    {"0", "0", 46250, 0},      {"1", "1", 57250, 0},       {"2", "2", 64250, 0},
    {"3", "3", 86250, 0},      {"4", "4", 95250, 0},       {"5", "5", 102250, 0},
    {"5A", "5A", 138250, 0},   {"6", "9", 175250, 7000},   {"10", "10", 209250, 0},
    {"11", "11", 216250, 0},   {"28", "35", 527250, 7000}, {"36", "36", 591250, 0},
    {"39", "69", 604250, 7000}};
const Run kIreland[] = {
    {"0", "2", 45750, 8000}, {"3", "8", 175250, 8000}, {"21", "69", 471250, 8000}};
const Run kFrance[] = {
    {"K01", "K01", 47750, 0},     {"K02", "K02", 55750, 0},     {"K03", "K03", 60500, 0},
    {"K04", "K04", 63750, 0},     {"K05", "K10", 176000, 8000}, {"KB", "KB", 116750, 0},
    {"KC", "KC", 128750, 0},      {"KD", "KD", 140750, 0},      {"KE", "KE", 159750, 0},
    {"KF", "KF", 164750, 0},      {"KG", "KG", 176750, 0},      {"KH", "KH", 188750, 0},
    {"KI", "KI", 200750, 0},      {"KJ", "KJ", 212750, 0},      {"KK", "KK", 224750, 0},
    {"KL", "KL", 236750, 0},      {"KM", "KM", 248750, 0},      {"KN", "KN", 260750, 0},
    {"KO", "KO", 272750, 0},      {"KP", "KP", 284750, 0},      {"KQ", "KQ", 296750, 0},
    {"H01", "H19", 303250, 8000}, {"21", "69", 471250, 8000}};
// Channel 49 ends its run at 456250 and 50 follows 7000 higher instead of 8000, hence the separate
// run.
const Run kChina[] = {{"1", "3", 49750, 8000},    {"4", "4", 77250, 0},
                      {"5", "5", 85250, 0},       {"6", "49", 112250, 8000},
                      {"50", "62", 463250, 8000}, {"63", "94", 607250, 8000}};

struct Plan {
    const char *name;
    const Run *runs;
    std::size_t count;
};
// N is deduced from the array, so the count follows when a run is added or removed.
template <std::size_t N> constexpr Plan plan(const char *name, const Run (&runs)[N])
{
    return Plan{name, runs, N};
}
// The position here is the table index. A new plan needs kFrequencyTables raised and a matching
// row in countryNames; a row left out would be zero-filled, with a null name that setCountry(name)
// would compare.
const Plan kPlans[kFrequencyTables] = {
    plan("USA [broadcast]", kUsaBroadcast),
    plan("USA [cable]", kUsaCable),
    plan("USA [cable hrc]", kUsaCableHrc),
    plan("Japan [broadcast]", kJapanBroadcast),
    plan("Japan [cable]", kJapanCable),
    plan("Europe West", kEuropeWest),
    plan("Europe East", kEuropeEast),
    plan("Italy", kItaly),
    plan("Newzealand", kNewzealand),
    plan("Australia", kAustralia),
    plan("Ireland", kIreland),
    plan("France [SECAM]", kFrance),
    plan("China [broadcast]", kChina),
};

// Splits at the first digit: "S01" gives "S", 1 and 2 digits; "KB" gives "KB", 0 and 0 digits.
void splitName(const char *name, std::string *prefix, int *number, int *digits)
{
    const char *p = name;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
        p++;
    prefix->assign(name, std::size_t(p - name));
    *number = std::atoi(p);
    *digits = int(std::strlen(p));
}

// The entries point into the strings of names, and tables points into entries, so an object of
// this type must stay where it was built and its vectors must not change afterwards.
struct Tables {
    std::vector<std::string> names[kFrequencyTables];
    std::vector<FrequencyEntry> entries[kFrequencyTables];
    FrequencyTable tables[kFrequencyTables];
    Tables()
    {
        for (int t = 0; t < kFrequencyTables; t++) {
            const Plan &p = kPlans[t];
            std::vector<std::pair<std::string, int>> list;
            for (std::size_t r = 0; r < p.count; r++) {
                const Run &run = p.runs[r];
                std::string prefix, lastPrefix;
                int from, to, digits, lastDigits;
                splitName(run.first, &prefix, &from, &digits);
                splitName(run.last, &lastPrefix, &to, &lastDigits);
                // Names without digits cannot be counted up. The comparison also catches single
                // names that do have digits, such as "5A", and keeps their spelling.
                if (!digits || std::strcmp(run.first, run.last) == 0) { // a single entry
                    list.push_back({run.first, run.kHz});
                    continue;
                }
                for (int n = from; n <= to; n++) {
                    char name[16];
                    // The width comes from the first name and is a minimum: K05 to K10 keep two
                    // digits, while 7 to 13 start with one and grow to two.
                    std::snprintf(name, sizeof name, "%s%0*d", prefix.c_str(), digits, n);
                    list.push_back({name, run.kHz + (n - from) * run.step});
                }
            }
            names[t].reserve(list.size());
            for (auto &e : list)
                names[t].push_back(e.first);
            // Runs after names[t] is complete: a later push_back could move the strings and leave
            // these c_str() pointers dangling.
            for (std::size_t i = 0; i < list.size(); i++)
                entries[t].push_back(FrequencyEntry{names[t][i].c_str(), list[i].second});
            tables[t] = FrequencyTable{p.name, int(entries[t].size()), entries[t].data()};
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

int toTuner(int kHz)
{
    // 55250 kHz gives 884, and toKHz(884) gives 55250 again. The multiplication comes first so
    // that the fraction is not lost early.
    return int(long(kHz) * 16 / 1000);
}
int toKHz(int tuner)
{
    return int(long(tuner) * 1000 / 16);
}

// A channel name as its letters (at most four, none when it starts with a
// digit) and the number after them (0 when none).
void letterAndNumber(const QByteArray &name, QByteArray *letters, int *number)
{
    int i = 0;
    if (!name.isEmpty() && !std::isdigit(static_cast<unsigned char>(name[0]))) {
        // Zero padding disappears in the number, so "S1" and "S01" both become "S" and 1.
        while (i < name.size() && i < 4 && std::isalpha(static_cast<unsigned char>(name[i])) &&
               static_cast<unsigned char>(name[i]) < 128)
            i++;
    }
    *letters = name.left(i);
    *number = std::atoi(name.constData() + i);
}

} // namespace

// Repeats the names of kPlans in the same order; setCountry(name) compares with kPlans, so a
// spelling changed in one list must change in the other.
const CountryName countryNames[kFrequencyTables + 1] = {
    {0, "USA [broadcast]"},    {1, "USA [cable]"}, {2, "USA [cable hrc]"}, {3, "Japan [broadcast]"},
    {4, "Japan [cable]"},      {5, "Europe West"}, {6, "Europe East"},     {7, "Italy"},
    {8, "Newzealand"},         {9, "Australia"},   {10, "Ireland"},        {11, "France [SECAM]"},
    {12, "China [broadcast]"}, {-1, nullptr},
};

const FrequencyTable &frequencyTable(int index)
{
    return tables().tables[index >= 0 && index < kFrequencyTables ? index : 0];
}

country::country(int index)
{
    setCountry(index);
}

country::country(const char *name)
{
    setCountry(name);
}

country::~country()
{
    delete[] name_;
}

void country::setCountry(int index)
{
    if (index < 0 || index >= kFrequencyTables)
        index = 0;
    const FrequencyTable &t = frequencyTable(index);
    index_ = index;
    entries_ = t.entries;
    count_ = t.count;
    // On the first call name_ is still null, which delete[] accepts.
    delete[] name_;
    name_ = new char[std::strlen(t.name) + 1];
    std::strcpy(name_, t.name);
    current_ = 0;
    // Needs a table with at least one entry. The whole table is searched because its ends need not
    // be the extremes.
    highest_ = lowest_ = entries_[0].kHz;
    for (int i = 0; i < count_; i++) {
        highest_ = std::max(highest_, entries_[i].kHz);
        lowest_ = std::min(lowest_, entries_[i].kHz);
    }
    tolerance_ = 4000;
}

void country::setCountry(const char *name)
{
    int index = 0;
    // A null name skips the search and selects table 0.
    for (int i = 0; name && i < kFrequencyTables; i++)
        if (std::strcmp(frequencyTable(i).name, name) == 0) {
            index = i;
            break;
        }
    setCountry(index);
}

int country::highestFrequency() const
{
    return toTuner(highest_);
}

int country::lowestFrequency() const
{
    return toTuner(lowest_);
}

const char *country::frequencyToName(int frequency) const
{
    int kHz = toKHz(frequency);
    // Takes the first entry from the end that is less than 4000 kHz away, not the nearest. The
    // strict comparison matters: for 189250 in Japan [broadcast], channel 8 at 193250 is exactly
    // 4000 off and is passed over, so 7 is found.
    for (int i = count_ - 1; i >= 0; i--)
        if (std::abs(entries_[i].kHz - kHz) < tolerance_)
            return entries_[i].name;
    return nullptr;
}

int country::nameToFrequency(QString name, int fineTune) const
{
    QByteArray wantedLetters;
    int wantedNumber;
    letterAndNumber(name.toLatin1(), &wantedLetters, &wantedNumber);
    for (int i = 0; i < count_; i++) {
        QByteArray letters;
        int number;
        letterAndNumber(QByteArray(entries_[i].name), &letters, &number);
        if (number != wantedNumber || letters != wantedLetters)
            continue;
        // fineTune is added after the conversion, so it counts in tuner units.
        return toTuner(entries_[i].kHz) + fineTune;
    }
    return -1;
}

int country::firstChannel(char *name)
{
    if (!name)
        return 0;
    current_ = 0;
    return currentChannel(name);
}

int country::nextChannel(char *name)
{
    if (!name)
        return 0;
    // Wraps from the last entry to the first; prevChannel wraps the other way.
    current_ = current_ + 1 >= count_ ? 0 : current_ + 1;
    return currentChannel(name);
}

int country::prevChannel(char *name)
{
    if (!name)
        return 0;
    current_ = current_ <= 0 ? count_ - 1 : current_ - 1;
    return currentChannel(name);
}

int country::currentChannel(char *name)
{
    if (!name)
        return 0;
    std::strcpy(name, entries_[current_].name);
    return toTuner(entries_[current_].kHz);
}

bool country::findChannel(const char *name)
{
    // A failed search leaves the position at the first entry, not where it was. The comparison is
    // exact, so "S1" does not find "S01" here, though nameToFrequency accepts it.
    current_ = 0;
    for (int i = 0; name && i < count_; i++)
        if (std::strcmp(entries_[i].name, name) == 0) {
            current_ = i;
            return true;
        }
    return false;
}
