// Test doubles for the stream layer: a recording hardware table and a fake
// controller table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controller/stream/qrbstrm.h"

// ---- hardware table
namespace fake_hal
{
struct Call {
    std::string op;
    uint32_t number;
    uintptr_t value;
};
void reset();
void setCreateFails(bool fails);
void setProperty(uint32_t number, uintptr_t value);
uintptr_t property(uint32_t number);
const std::vector<Call> &calls();
// The SetProp calls in order, as (number, value).
std::vector<std::pair<uint32_t, uintptr_t>> setProps();
bool created();
// Every read fills its block from this pattern (repeated); empty leaves
// the block as it is.
void setReadPattern(std::vector<int16_t> samples);
// Every sample written, in order.
const std::vector<int16_t> &written();
// Runs inside every read (after the block is filled).
void setOnRead(std::function<void()> action);
// Runs inside every property read, given the property's number.
void setOnGetProp(std::function<void(uint32_t)> action);
} // namespace fake_hal

// ---- controller table
namespace fake_ctl
{
struct Note {
    char kind; // 'S' stream, 'L' line
    uint32_t code;
    uint32_t argument;
};
void reset();
QrbMdmFunc *table();
QrbMdmData *data(uint32_t modemId = 0);
uint8_t &sreg(int n);
const std::vector<Note> &notes();
// Forgets the notifications received so far.
void reset_notes();
// Called from inside the next notification, once.
void duringNextNotification(std::function<void()> action);
// Transmit data the controller hands out on request, the sizes of the
// requests it got, and what it was given, with the room it reports.
void offer(const std::vector<uint8_t> &bytes);
const std::vector<uint32_t> &requests();
const std::vector<uint8_t> &received();
void setRoom(uint32_t room);
// The lines of the last caller-ID / hardware notification (code 80).
const std::vector<std::string> &noteLines();
} // namespace fake_ctl
