// The controller's texts: the ids of the registry's string table
// ("Strings1" under the modem key) with the built-in text that stands in
// when the registry has none, the result codes, and the fixed texts of the
// identification commands.  Every text the controller sends is here.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TEXTS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TEXTS_H

enum StringId {
    STR_ACTIVE_PROFILE = 1,
    STR_STORED_PROFILE = 2,
    STR_TELEPHONE_NUMBERS = 3,
    STR_PHONE = 4,
    STR_DEVICE_VALUE = 5,
    STR_TYPE_VOICE = 7,
    STR_TYPE_VOICE_ALT = 8,
    STR_TYPE_CALLER_ID = 9,
    STR_TYPE_SPEAKERPHONE = 10,
    STR_TYPE_HANDSET = 11,
    STR_TYPE_EZP = 12,
    STR_LINES_WITH_HANDSET = 14,
    STR_LINES = 15,
    STR_ES_RANGES = 16,
    STR_ES_VALUES = 17,
    STR_MS_RANGES = 22,
    STR_MS_VALUES = 23,
    STR_MS_MODULATIONS = 24,
    STR_SREGS_SECTION = 34,
    STR_SERIAL_NUMBER = 35,
    STR_PROTOCOL_FACTOR = 36,
    STR_TEST_SECTION = 37,
    STR_DIALING = 71,
    STR_HANGUP_DELAY = 85,
    STR_RESET_DELAY = 86,
    STR_COUNTRY = 87,
    STR_DIAL_MODES = 88,
};

// The built-in text of string id, or null when the table has none.
const char *mdm_default_string(unsigned id);

// Result codes (index into the result table).
enum ResultCode {
    RC_OK = 0,
    RC_CONNECT = 1,
    RC_RING = 2,
    RC_NO_CARRIER = 3,
    RC_ERROR = 4,
    RC_NO_DIALTONE = 5,
    RC_BUSY = 6,
    RC_NO_ANSWER = 7,
    RC_FAX = 8,
    RC_DATA = 9,
    RC_FCERROR = 10,
    RC_MODULATION = 11,
    RC_PROTOCOL = 12,
    RC_PROTOCOL_NONE = 13,
    RC_PROTOCOL_LAPM = 14,
    RC_PROTOCOL_MNP = 15,
    RC_COMPRESSION = 16,
    RC_COMPRESSION_CLASS5 = 17,
    RC_COMPRESSION_V42BIS = 18,
    RC_COMPRESSION_NONE = 19,
    RC_VCON = 20,
    RC_DELAYED = 21,
    RC_BLACKLISTED = 22,
    RC_TXRATE = 23,
    RC_COMPRESSION_V44 = 24,
    RC_COUNT = 25,
};

struct ResultText {
    const char *numeric;
    const char *verbose;
};
extern const ResultText kResultTexts[RC_COUNT];

// Identification texts that are not settings.
extern const char kIdSpeed[];               // I0
extern const char kIdVersionLabel[];        // "Version "
extern const char kIdNotDefined[];          // I5, I6 without a stored profile
extern const char kIdLineEnd[];             // ends the lines of I7
extern const char *const kIdCapabilities[]; // I21, null-terminated
extern const unsigned kIdBoardCodec;        // I2000: codec identifier of the board
extern const char kIdBoardName[];
extern const char kDefaultDevice[]; // modem type when the registry has none

#endif
