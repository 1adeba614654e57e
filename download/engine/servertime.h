// Modification times reported by servers, as seconds since 1970-01-01 UTC.
//
// The HTTP client reads "Last-Modified" values and the FTP client MDTM replies;
// the locations of one file must agree on its time.  The texts are parsed in
// the C locale (English names, any case) and converted as UTC whatever the
// local time zone is.  -1 means the text could not be read.  Plain C++.
#pragma once

#include <cstdint>
#include <string>

// RFC 1123 ("Sun, 06 Nov 1994 08:49:37 GMT"), RFC 850
// ("Sunday, 06-Nov-94 08:49:37 GMT") or asctime ("Sun Nov  6 08:49:37 1994").
// After the time only blanks, "GMT" or a numeric zone may follow; the zone
// itself is not applied.
int64_t ParseHttpDate(const std::string &value);

// An MDTM reply ("213 19941106084937"): the text after the first blank.
int64_t ParseMdtmReply(const std::string &reply);

// Seconds since 1970 of a UTC calendar time; fields out of range carry over
// (day 32 of January is 1 February).  month is 1..12.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);
