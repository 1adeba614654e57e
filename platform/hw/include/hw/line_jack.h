// A PC's telephone line jack and its link to the exchange.
//
// The jack holds, for the block of line time the exchange has handed over,
// what the line carries (audio, tip-ring voltage with the ring's polarity,
// loop current) and collects what the PC puts on it (audio, hook).  The
// PC's codec models read and write it at their own microsecond of kernel
// time.  Without a link the jack is unplugged: no voltage, no current,
// silence.
//
// The link is the PC's side of the exchange's PC socket.  Its thread reads
// a block, lets exactly that block's time pass on the kernel's clock
// (booted in lockstep, so nothing else moves it), and answers what the jack
// collected: the PC's clock advances only as blocks arrive.
#ifndef MEROVIA_HW_LINE_JACK_H
#define MEROVIA_HW_LINE_JACK_H

#include "hw/exchange.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hw
{

class LineJack
{
  public:
    // ---- the line's side (the link) ---------------------------------------
    void begin_block(uint64_t start_us, const LineBlock &block);
    // What the PC sent during the block (hook held from the last change).
    void end_block(LineReply &reply);
    void unplug();

    // ---- the PC's side (models, at kernel time in microseconds) --------------
    bool plugged() const;
    int16_t audio_at(uint64_t t_us) const;
    int16_t voltage_at(uint64_t t_us) const; // 10 mV
    int16_t current_at(uint64_t t_us) const; // 10 uA
    void send(uint64_t t_us, int16_t sample);
    void set_offhook(uint64_t t_us, bool offhook);
    bool offhook() const;

  private:
    // The sample of the current block at a time, or -1 outside it.
    long index(uint64_t t_us) const;
    mutable std::mutex m_;
    bool plugged_ = false;
    uint64_t start_us_ = 0;
    LineBlock in_;
    std::vector<int16_t> out_;
    std::vector<uint8_t> hook_;
    bool offhook_ = false;
    bool carry_ = false; // a sample sent at the block's end, for the next
    int16_t carried_ = 0;
};

class ExchangeLink
{
  public:
    ~ExchangeLink();
    // Connects to the exchange's PC socket as `number`.
    bool connect(const std::string &socket_path, const std::string &number, LineJack &jack,
                 std::string &error);
    // Serves blocks on a thread until the exchange goes or stop().
    void start();
    void stop();
    uint64_t blocks() const { return blocks_; }
    bool running() const { return running_; }

  private:
    void serve();
    int fd_ = -1;
    LineJack *jack_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> blocks_{0};
};

} // namespace hw

#endif
