// STAND-IN until these operations exist: the concurrent download logic for
// large files, FTP transfers, joining, part repair and sub-images all fail
// here (large files take the simultaneous logic meanwhile; an FTP location
// without a proxy reports a network error).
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

bool vdMain::RunConcurentLogic(uint32_t)
{
    ReleaseCurFileLock();
    return unavailable("RunConcurentLogic()");
}

namespace
{
void ftpUnavailable(void *engine)
{
    vdMain *e = static_cast<vdMain *>(engine);
    e->ReleaseStartRecord();
    unavailable("FTP transfer");
    e->ReportFtpError(-5);
}
} // namespace

void vdMain::ftpGetFilesInfoProc(void *engine)
{
    ftpUnavailable(engine);
}

void vdMain::ftpGetFileProc(void *engine)
{
    ftpUnavailable(engine);
}

bool vdMain::AssembleFile(vdFileInfo *)
{
    return unavailable("AssembleFile()");
}

bool vdMain::CheckFileByParts(vdFileInfo *)
{
    return unavailable("CheckFileByParts()");
}

bool vdMain::MakeSubImages()
{
    return unavailable("MakeSubImages()");
}
