// The TV channel plans of thirteen regions (frequency tables of picture
// carriers in kHz) and a walker over one of them.  Tuner frequencies are in
// 1/16 MHz: kHz x 16 / 1000, truncated, and back units x 1000 / 16.
// Constant tables; a country object is used from the GUI thread.
#pragma once

#include <QString>

struct FrequencyEntry {
    const char *name;
    int kHz;
};

struct FrequencyTable {
    const char *name;
    int count;
    const FrequencyEntry *entries;
};

constexpr int kFrequencyTables = 13;
// The tables in index order (the index stored in configurations and channels).
const FrequencyTable &frequencyTable(int index);

// (index, name) for every table, ending with (-1, null).
struct CountryName {
    int index;
    const char *name;
};
extern const CountryName countryNames[kFrequencyTables + 1];

class country
{
  public:
    explicit country(int index = 0);
    explicit country(const char *name);
    ~country();
    country(const country &) = delete;
    country &operator=(const country &) = delete;

    void setCountry(int index);        // outside 0..12: table 0
    void setCountry(const char *name); // exact name; table 0 when none
    int index() const { return index_; }
    const char *name() const { return name_; }

    int fineTuneSteps() const { return tolerance_ / 125 - 1; }
    int highestFrequency() const; // tuner units
    int lowestFrequency() const;
    const char *frequencyToName(int frequency) const;      // null when none is near
    int nameToFrequency(QString name, int fineTune) const; // -1 when none matches

    // Walk the entries; each writes the entry's name into the buffer (which
    // must hold the longest name; 255 characters always do) and returns its
    // frequency in tuner units.  Nothing happens for a null buffer (0).
    int firstChannel(char *name);
    int nextChannel(char *name);
    int prevChannel(char *name);
    int currentChannel(char *name);
    int currentIndex() const { return current_; }
    bool findChannel(const char *name);

  private:
    int index_ = 0;
    int current_ = 0;
    const FrequencyEntry *entries_ = nullptr;
    int count_ = 0;
    char *name_ = nullptr;
    int highest_ = 0, lowest_ = 0;
    int tolerance_ = 4000;
};
