// A library that reports a common-controls version through DllGetVersion,
// built twice: as 5.79 and as 5.80 (COMCTL_MINOR).
#include <windows.h>

#include <shlwapi.h>

extern "C" __declspec(dllexport) HRESULT CALLBACK DllGetVersion(DLLVERSIONINFO *info)
{
    if (!info || info->cbSize < 20)
        return E_INVALIDARG;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = COMCTL_MINOR;
    info->dwBuildNumber = 0;
    info->dwPlatformID = DLLVER_PLATFORM_WINDOWS;
    return S_OK;
}
