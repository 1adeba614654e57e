// A controller over a scripted port, the scripted stream layer and a fresh
// registry, opened as the tty's first open would.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_CONTROLLER_FIXTURE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_CONTROLLER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/at/tests/fake_port.h"
#include "controller/at/tests/fake_stream.h"
#include "controller/registry/registry.h"

class ControllerTest : public KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        FakeStream::get().reset();
        int opened = -2;
        in_kernel([&] {
            ASSERT_EQ(reg_init(), 0);
            prepare_registry();
            modem_ = new clModem(0, &port_, "");
            ASSERT_NE(modem_, nullptr);
            pModem[0] = modem_;
            opened = modem_->Open();
        });
        ASSERT_EQ(opened, 0);
        // Most tests read answers without the echo of what they typed.
        modem_->SRegs().set_internal(13, 0);
        FakeStream::get().take_calls();
    }
    // Runs on the fresh registry before the controller is made.
    virtual void prepare_registry() {}
    // A text value of the modem key (or of one of its sub-keys).
    static void set_modem_text(const char *subKey, const char *name, const std::string &text)
    {
        std::string path = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";
        if (subKey && *subKey)
            path += std::string("\\") + subKey;
        int key = -1;
        ASSERT_EQ(RegCreateKey(REG_HKEY_LOCAL_MACHINE, path.c_str(), &key), 0);
        EXPECT_EQ(
            RegSetValueEx(key, name, 0, REG_SZ, text.c_str(), static_cast<int>(text.size() + 1)),
            0);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        in_kernel([&] {
            modem_->Close();
            pModem[0] = nullptr;
            delete modem_;
            reg_exit();
        });
        KernelTest::TearDown();
    }

    // The user writes bytes; the tty driver's task serves the port.
    void type(const std::string &bytes)
    {
        for (char c : bytes)
            port_.out.push_back(static_cast<unsigned char>(c));
        in_kernel([&] { modem_->DataNotification(0xFFFF); });
    }
    // What the user received since the last call.
    std::string received()
    {
        std::string s;
        s.swap(port_.in);
        return s;
    }
    // Runs a command line with echo off and answers what came back.
    std::string command(const std::string &line)
    {
        received();
        type(line + "\r");
        return received();
    }
    unsigned S(unsigned n) const { return modem_->SRegs().get(n); }
    FakeStream &stream() { return FakeStream::get(); }

    FakePort port_;
    clModem *modem_ = nullptr;
};

#endif
