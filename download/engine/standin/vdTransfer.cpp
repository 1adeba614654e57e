// STAND-IN until the transfer and assembling operations exist: the
// simultaneous and concurrent download logic, the transfer-thread starters,
// joining, verification and sub-images all fail here, so every road of the
// top threads ends as a failed download or assembling.
#include "../vdMain.h"

#include "../vdLog.h"

namespace
{
const char kSource[] = "standin/vdTransfer.cpp";

bool unavailable(const char *what)
{
    vdLog(kSource, kLogAlways, "%s is not available in this build", what);
    return false;
}
} // namespace

bool vdMain::RunSimultaneousLogic(bool)
{
    ReleaseCurFileLock();
    return unavailable("RunSimultaneousLogic()");
}

bool vdMain::RunConcurentLogic(uint32_t)
{
    ReleaseCurFileLock();
    return unavailable("RunConcurentLogic()");
}

void vdMain::StartPartThread(unsigned char)
{
    unavailable("StartPartThread()");
}

void vdMain::StartInfoThread()
{
    unavailable("StartInfoThread()");
}

bool vdMain::AssembleFile(vdFileInfo *)
{
    return unavailable("AssembleFile()");
}

bool vdMain::VerifyFile(vdFileInfo *)
{
    return unavailable("VerifyFile()");
}

bool vdMain::CheckFileByParts(vdFileInfo *)
{
    return unavailable("CheckFileByParts()");
}

bool vdMain::MakeSubImages()
{
    return unavailable("MakeSubImages()");
}
