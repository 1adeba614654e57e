// STAND-IN until these operations exist: FTP transfers fail here (an FTP
// location without a proxy reports a network error).
#include "../vdMain.h"

#include "../vdLog.h"

namespace
{
const char kSource[] = "standin/vdTransfer.cpp";

void ftpUnavailable(void *engine)
{
    vdMain *e = static_cast<vdMain *>(engine);
    e->ReleaseStartRecord();
    vdLog(kSource, kLogAlways, "FTP transfer is not available in this build");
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
