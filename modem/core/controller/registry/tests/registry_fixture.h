// A fresh registry per test, with a check that it leaves nothing allocated.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_TESTS_REGISTRY_FIXTURE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_TESTS_REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/registry/registry.h"
#include "linux24/host.h"
#include "linux24/testing.h"

// The next n allocations of the kernel succeed, then all fail; -1 lets all
// succeed again.
inline void fail_allocations_after(long n)
{
    if (n < 0)
        linux24::fail_allocations(0, 0);
    else
        linux24::fail_allocations(1000000, static_cast<unsigned>(n));
}

inline unsigned long live_allocations()
{
    return linux24::alloc_stats().live;
}

class RegistryTest : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        linux24::testing::KernelTest::SetUp();
        ASSERT_EQ(reg_init(), 0);
    }
    void TearDown() override
    {
        reg_exit();
        linux24::testing::KernelTest::TearDown();
    }

    // Opens a path below HKEY_LOCAL_MACHINE; -1 when it fails.
    static int open(const char *path, int base = REG_HKEY_LOCAL_MACHINE)
    {
        int key = -2;
        EXPECT_EQ(RegOpenKey(base, path, &key), 0);
        return key;
    }
    static int create(const char *path, int base = REG_HKEY_LOCAL_MACHINE)
    {
        int key = -2;
        EXPECT_EQ(RegCreateKey(base, path, &key), 0);
        return key;
    }
    // The value's bytes, or nothing when the query fails.
    static std::vector<unsigned char> query(int key, const char *name, int *type = nullptr)
    {
        std::vector<unsigned char> data(1024);
        int size = static_cast<int>(data.size());
        if (RegQueryValueEx(key, name, nullptr, type, data.data(), &size) != 0)
            return {};
        data.resize(size);
        return data;
    }
    static std::string text(const std::vector<unsigned char> &data)
    {
        return data.empty() ? std::string("<none>") : std::string(data.begin(), data.end() - 1);
    }
};

#define MODEM_KEY "System\\CurrentControlSet\\Services\\Class\\Modem\\0000"

#endif
