// libFuzzer target for the command interpreter.  Each input is what a
// program writes to ttyCV (any bytes, several command lines if it holds
// carriage returns), typed into a fresh controller over a scripted port and
// the scripted stream layer; the kernel layer is booted once for the run.
// The sanitizers catch any write past a buffer; the checks below stop the
// run on what was stored where it does not fit, on memory the controller
// left behind and on misuse the kernel layer caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/at/tests/fake_port.h"
#include "controller/at/tests/fake_stream.h"
#include "controller/registry/registry.h"

namespace
{

// Longer inputs find nothing a 1000-character line does not and slow the
// run down.
constexpr size_t kMaxInput = 4096;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_atcmd: %s\n", what);
    std::abort();
}

void boot_once()
{
    static bool booted = false;
    if (booted)
        return;
    linux24::boot();
    booted = true;
    // libFuzzer ends the run with exit(), which stops nothing: the kernel
    // is shut down then, from a thread of its own, as this thread's
    // thread-local state is already gone.
    std::atexit([] { std::thread([] { linux24::shutdown(); }).join(); });
}

// One controller as the tty's first open makes it, on a fresh registry.
class Session
{
  public:
    Session()
    {
        FakeStream::get().reset();
        int opened = -2;
        in_kernel([&] {
            if (reg_init() != 0)
                return;
            registry_ = true;
            modem_ = new clModem(0, &port_, "");
            pModem[0] = modem_;
            opened = modem_->Open();
        });
        if (opened != 0)
            fail("the controller did not open");
    }
    ~Session()
    {
        in_kernel([&] {
            if (modem_) {
                modem_->Close();
                pModem[0] = nullptr;
                delete modem_;
            }
            if (registry_)
                reg_exit();
        });
        FakeStream::get().reset();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void type(const uint8_t *data, size_t size)
    {
        port_.out.insert(port_.out.end(), data, data + size);
        port_.out.push_back('\r');
        in_kernel([&] { modem_->DataNotification(0xFFFF); });
        // Delayed results, #UD lines and dial delays run on the timers.
        clock_run_for(200);
    }

    void check()
    {
        if (port_.in.size() >= 64u * 1024)
            fail("the controller answered without end");
        if (std::strlen(modem_->GetNumber()) > 80)
            fail("the dialled number outgrew its buffer");
        if (modem_->SRegs().get(1) != 0 || modem_->SRegs().get(36) != 0)
            fail("a read-only S-register was written");
    }

  private:
    FakePort port_;
    clModem *modem_ = nullptr;
    bool registry_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    boot_once();
    const unsigned long live = linux24::alloc_stats().live;
    {
        Session session;
        session.type(data, size);
        session.check();
    }
    if (linux24::alloc_stats().live != live)
        fail("the controller left kernel memory allocated");
    if (!linux24::faults().empty())
        fail(("the kernel layer caught a misuse: " + linux24::faults().front()).c_str());
    return 0;
}
