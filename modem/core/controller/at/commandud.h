// The user-defined diagnostic listing (#UD): a copy of the stream layer's
// connection diagnostics is printed as "DIAG <...>" lines, one line every
// few milliseconds, from a list of items in the registry (section "ListUD"
// of the modem key): each item names a byte offset into the record, a type
// and a label.
//
// Callers: clModem creates it at Open and deletes it at Close; the #UD
// command starts a listing; the timer prints the lines on the event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_COMMANDUD_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_COMMANDUD_H

#include <stdint.h>

#include "controller/at/timers.h"

class clModem;

class clCommandUD : public VGlobalTimeOut
{
  public:
    enum { RECORD_SIZE = 552, LINE_MAX = 128 };

    explicit clCommandUD(clModem *owner);
    ~clCommandUD() override { MyCancel(); }

    // #UD: fills a diagnostics record through the stream layer and starts
    // the listing; 1, or -1 when the record cannot be filled.
    int Command();
    // Starts listing a copy of the record; 0, or -1 without memory.
    int MyStart(const void *record);
    // Stops a listing and frees its record.
    void MyCancel();
    void handler() override;
    int IsListing() const { return record_ != 0; }

  private:
    // The text of one item, or 0 when the item cannot be shown.
    int FormatItem(const char *value, char *item, unsigned size) const;

    clModem *owner_;
    unsigned char *record_;
    unsigned listSectionId_;
    unsigned baseFormatId_;
    unsigned interval_;  // ms between lines
    unsigned maxLength_; // characters of items per line
    unsigned separatorId_;
    int index_; // next value of the list section
};

#endif
