// The win32 tree builds 32-bit Windows programs that run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

TEST(Win32Toolchain, ThirtyTwoBitWindowsProgram)
{
    EXPECT_EQ(sizeof(void *), 4u);
    OSVERSIONINFOA version{};
    // GetVersionExA reads the size to tell which form of the record it was given, so it must be
    // set before the call.
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExA(&version));
    EXPECT_GE(version.dwMajorVersion, 4u);
}

TEST(Win32Toolchain, RegistryRoundTrip)
{
    const char *path = "Software\\Merovia\\ToolchainTest";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::string value = "C:\\vantor";
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    char back[64] = {};
    DWORD type = 0;
    // Goes in as the room in back, 64 bytes, and comes out as the bytes stored.
    DWORD size = sizeof back;
    ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE *>(back), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The key is removed before the last two checks, so a mismatch there leaves nothing in the
    // registry.
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(back), value);
}
