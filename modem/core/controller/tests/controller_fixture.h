// A controller over a scripted port, the scripted stream layer and a fresh
// registry, opened as the tty's first open would.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_TESTS_CONTROLLER_FIXTURE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_TESTS_CONTROLLER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller/modem.h"
#include "controller/registry.h"
#include "tests/controller_kernel.h"
#include "tests/fake_port.h"
#include "tests/fake_stream.h"

class ControllerTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        FakeStream::get().reset();
        int opened = -2;
        in_kernel([&] {
            ASSERT_EQ(reg_init(), 0);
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
