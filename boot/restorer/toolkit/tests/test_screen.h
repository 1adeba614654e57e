// A screen for tests of the toolkit: a shadow buffer of its own, every
// flush recorded with its dirty bounds, input from a script; the BIOS
// clock is the headless machine's virtual one.
#pragma once

#include "toolkit.h"

#include "dos.h"

#include <deque>
#include <vector>

class TestScreen : public TScreen
{
  public:
    struct Input {
        uint16_t code;
        int16_t a, b;
    };
    struct FlushRecord {
        int16_t x, y, w, h;
    };
    std::deque<Input> script;
    std::vector<FlushRecord> flushes;
    std::vector<int> shapes;
    std::vector<uint16_t> display; // what the flushes sent
    const uint16_t *saved = nullptr;

    TestScreen(int16_t columns = 80, int16_t rows = 25, int16_t layout_value = 17)
    {
        Allocate(layout_value, columns, rows, 0, 0);
        display.assign(size_t(columns) * size_t(rows), 0);
    }
    void Flush(const uint16_t *cells) override
    {
        int16_t x, y, w, h;
        DirtyBounds(x, y, w, h);
        flushes.push_back({x, y, w, h});
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                display[size_t(row * columns + col)] = cells[row * columns + col];
    }
    int GetInput(uint16_t &code, int16_t &a, int16_t &b, uint32_t timeout) override
    {
        if (script.empty()) {
            if (timeout)
                dos::machine::advance(timeout == 0x7FFFFFFF ? 1000 : timeout);
            return 0;
        }
        code = script.front().code;
        a = script.front().a;
        b = script.front().b;
        script.pop_front();
        return 1;
    }
    const uint16_t *SavedScreen() override { return saved; }
    void SetTitle(const char *) override {}
    void SetPalette(const uint8_t *) override {}
    void SetMouseShape(int shape) override { shapes.push_back(shape); }
};

// The headless machine for the BIOS clock.
inline void boot_machine()
{
    dos::Options o;
    o.headless = true;
    dos::machine::boot(o);
}
