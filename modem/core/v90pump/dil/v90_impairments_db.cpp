// The hypotheses of the impairments detector and the ucodes it counts.
#include "v90pump/dil/v90_impairments_detector.h"

namespace
{

// In each table row the fields after the name and usage run: conversion before the pad, law the
// pad works in, LSB flip, pad, conversion after the pad, codec coding, mask bit. predicted()
// applies the signal steps in that same order.
constexpr PcmConversion kNone = PCM_CONVERSION_NONE;
constexpr PcmConversion kAToMu = PCM_CONVERSION_A_TO_MU;
constexpr PcmConversion kMuToA = PCM_CONVERSION_MU_TO_A;
constexpr PcmType kMu = PCM_MU_LAW;
constexpr PcmType kA = PCM_A_LAW;

} // namespace

// A pair: the plain entry and its twin with the LSB flipped before the pad.
#define MU_PAIR(plain, twin, pad, usage, mask)                                                     \
    {plain, usage, kNone, kMu, 0, pad, kNone, 0, mask},                                            \
    {                                                                                              \
        twin, usage, kNone, kMu, 1, pad, kNone, 0, mask                                            \
    }
// The A-to-mu conversion comes first, so the flip and the pad both act on mu-law levels. The
// argument after the pad type is either no conversion or the way back to A-law. Both entries share
// one usage and one mask bit, so a pair becomes a candidate or drops out as a whole.
#define AMU_PAIR(plain, twin, pad, after, usage, mask)                                             \
    {plain, usage, kAToMu, kMu, 0, pad, after, 0, mask},                                           \
    {                                                                                              \
        twin, usage, kAToMu, kMu, 1, pad, after, 0, mask                                           \
    }
// The pad acts directly on A-law levels, with no conversion in front. Usage is fixed at 2, so only
// the mask bit can take such a pair out of the candidates.
#define A_PAIR(plain, twin, pad, after, mask)                                                      \
    {plain, 2, kNone, kA, 0, pad, after, 0, mask},                                                 \
    {                                                                                              \
        twin, 2, kNone, kA, 1, pad, after, 0, mask                                                 \
    }

// Plain entries must stay on even indices with their twin right behind, because the detector steps
// by two, reads the twin at index + 1 and keeps the pair's score on the even entry. Order also
// settles ties: the earlier pair wins, so 0 dB leads while all scores are still zero. The usage 0
// pair is not a candidate, yet a pad type set by parameter can still select it.
const DigitalImpairmentsElement dbImpairmentInMuLaw[V90_MU_LAW_ENTRIES] = {
    MU_PAIR("Mu-Pad0dB", "Mu-Rbs-Pad0dB", PAD_NONE, 2, 1),
    MU_PAIR("Mu-Pad1dB", "Mu-Rbs-Pad1dB", PAD_1DB, 2, 2),
    MU_PAIR("Mu-Pad2dB", "Mu-Rbs-Pad2B", PAD_2DB, 2, 3),
    MU_PAIR("Mu-Pad3dB", "Mu-Rbs-Pad3dB", PAD_3DB, 2, 4),
    MU_PAIR("Mu-Pad3dB-Alt2", "Mu-Rbs-Pad3dB-Alt2", PAD_3DB_ALT2, 0, 0),
    MU_PAIR("Mu-Pad35dB", "Mu-Rbs-Pad35dB", PAD_3_5DB, 2, 5),
    MU_PAIR("Mu-Pad4dB", "Mu-Rbs-Pad4dB", PAD_4DB, 2, 6),
    MU_PAIR("Mu-Pad45dB", "Mu-Rbs-Pad45dB", PAD_4_5DB, 1, 7),
    MU_PAIR("Mu-Pad5dB", "Mu-Rbs-Pad5dB", PAD_5DB, 2, 8),
    MU_PAIR("Mu-Pad6dB", "Mu-Rbs-Pad6dB", PAD_6DB, 2, 9),
    MU_PAIR("Mu-Pad6dB-Alt", "Mu-Rbs-Pad6dB-Alt", PAD_6DB_ALT, 2, 14),
    MU_PAIR("Mu-Pad7dB", "Mu-Rbs-Pad7dB", PAD_7DB, 2, 10),
    MU_PAIR("Mu-Pad8dB", "Mu-Rbs-Pad8dB", PAD_8DB, 2, 11),
    MU_PAIR("Mu-Pad9dB", "Mu-Rbs-Pad9dB", PAD_9DB, 2, 12),
    MU_PAIR("Mu-Pad9dB-Alt", "Mu-Rbs-Pad9dB-Alt", PAD_9DB_ALT, 2, 15),
    MU_PAIR("Mu-Pad12dB", "Mu-Rbs-Pad12dB", PAD_12DB, 2, 13),
};

// The dummy at 0 and the beta entry at 1 keep the pairs on even indices. Entries 1 to 3 are judged
// together as the 0 dB mu-law case and share mask bit 17. Entries 4 and 5 form a pair with
// different conversions: plain A-law has none, its twin goes to mu-law and back. aFull() refers to
// indices 1 to 5 by number, so nothing may be inserted before them. Rows with usage 0 still get
// predictions but are not scored.
const DigitalImpairmentsElement dbImpairmentInALaw[V90_A_LAW_ENTRIES] = {
    {"Dummy", 0, kNone, kA, 0, PAD_NONE, kNone, 0, 0},
    {"AMu-Pad0dB-Beta", 2, kAToMu, kMu, 1, PAD_NONE, kNone, 1, 17},
    AMU_PAIR("AMu-Pad0dB", "AMu-Rbs-Pad0dB", PAD_NONE, kNone, 2, 17),
    {"A", 2, kNone, kA, 0, PAD_NONE, kNone, 0, 16},
    {"AMu-Rbs-Pad0dB-MuA", 2, kAToMu, kMu, 1, PAD_NONE, kMuToA, 0, 16},
    AMU_PAIR("AMu-Pad1dB", "AMu-Rbs-Pad1dB", PAD_1DB, kNone, 0, 18),
    AMU_PAIR("AMu-Pad2dB", "AMu-Rbs-Pad2dB", PAD_2DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad3dB", "AMu-Rbs-Pad3dB", PAD_3DB, kNone, 0, 19),
    AMU_PAIR("AMu-Pad3.5dB", "AMu-Rbs-Pad3.5dB", PAD_3_5DB, kNone, 0, 20),
    AMU_PAIR("AMu-Pad4dB", "AMu-Rbs-Pad4dB", PAD_4DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad4.5dB", "AMu-Rbs-Pad4.5dB", PAD_4_5DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad5dB", "AMu-Rbs-Pad5dB", PAD_5DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad6dB", "AMu-Rbs-Pad6dB", PAD_6DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad7dB", "AMu-Rbs-Pad7dB", PAD_7DB, kNone, 1, 21),
    AMU_PAIR("AMu-Pad8dB", "AMu-Rbs-Pad8dB", PAD_8DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad9dB", "AMu-Rbs-Pad9dB", PAD_9DB, kNone, 0, 0),
    AMU_PAIR("AMu-Pad1dB-MuA", "AMu-Rbs-Pad1dB-MuA", PAD_1DB, kMuToA, 2, 22),
    AMU_PAIR("AMu-Pad2dB-MuA", "AMu-Rbs-Pad2dB-MuA", PAD_2DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad3dB-MuA", "AMu-Rbs-Pad3dB-MuA", PAD_3DB, kMuToA, 0, 23),
    AMU_PAIR("AMu-Pad3.5dB-MuA", "AMu-Rbs-Pad3.5dB-MuA", PAD_3_5DB, kMuToA, 0, 24),
    AMU_PAIR("AMu-Pad4dB-MuA", "AMu-Rbs-Pad4dB-MuA", PAD_4DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad4.5dB-MuA", "AMu-Rbs-Pad4.5dB-MuA", PAD_4_5DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad5dB-MuA", "AMu-Rbs-Pad5dB-MuA", PAD_5DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad6dB-MuA", "AMu-Rbs-Pad6dB-MuA", PAD_6DB, kMuToA, 0, 25),
    AMU_PAIR("AMu-Pad7dB-MuA", "AMu-Rbs-Pad7dB-MuA", PAD_7DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad8dB-MuA", "AMu-Rbs-Pad8dB-MuA", PAD_8DB, kMuToA, 0, 0),
    AMU_PAIR("AMu-Pad9dB-MuA", "AMu-Rbs-Pad9dB-MuA", PAD_9DB, kMuToA, 0, 0),
    A_PAIR("A-Pad2.9dB", "A-Rbs-Pad2.9dB", PAD_2_9DB_LUT, kNone, 26),
    A_PAIR("A-Pad2.9dB-AMu", "A-Rbs-Pad2.9dB-AMu", PAD_2_9DB_LUT, kAToMu, 27),
    A_PAIR("A-Pad3dB", "A-Rbs-Pad3dB", PAD_3DB, kNone, 28),
    A_PAIR("A-Pad35dB", "A-Rbs-Pad35dB", PAD_3_5DB, kNone, 29),
};

#undef MU_PAIR
#undef AMU_PAIR
#undef A_PAIR
