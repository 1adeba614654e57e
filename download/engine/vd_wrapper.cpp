#include "vd_wrapper.h"

#include "stdLogger.h"
#include "vdLog.h"
#include "vdMain.h"
#include "vdText.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace
{

const char kSource[] = "vd_wrapper";

vdLogger *g_logger = nullptr;
vdMain *g_engine = nullptr;
volatile unsigned char g_ready = 0;
vdMainFactory g_factory = nullptr;

// The progress copy that PercentTrampoline keeps for GetVantorProgress; read
// without a lock.
volatile double g_totalKB = 0, g_loadedKB = 0, g_rateKBps = 0;
volatile int32_t g_position = 0, g_hours = 0, g_minutes = 0, g_seconds = 0;
Percent_callback g_guiPercent = nullptr;
AssemblePercent_callback g_guiAssemblePercent = nullptr;

// Runs body inside the layer's try section: entering and leaving lines at
// level, a stdError (or any other failure) turned into false.
template <class Body> bool trySection(const char *name, int level, Body body)
{
    vdLog(kSource, level, "%s(): Entering try section", name);
    try {
        bool result = body();
        vdLog(kSource, level, "%s(): Leaving try section", name);
        return result;
    } catch (const stdThreadExit &) {
        throw;
    } catch (const stdError &) {
    } catch (const std::exception &error) {
        vdLog(kSource, kLogAlways, "%s(): %s", name, error.what());
    } catch (...) {
        vdLog(kSource, kLogAlways, "%s(): unknown failure", name);
    }
    vdLog(kSource, kLogInfo, "\terror has occured, so stoping now!");
    return false;
}

// Waits for the engine's top thread and tells whether it ended in class 1.
bool waitForTopThread(const char *finished)
{
    g_engine->WaitTopThread();
    vdLog(kSource, kLogInfo, "%s", finished);
    if (g_engine->Status().statusClass != kStatusWorking)
        throw stdError(kSource, "Breaked with some error.");
    return true;
}

} // namespace

bool InitVantorLog(const char *dir)
{
    if (!g_logger) {
        g_logger = new (std::nothrow) vdLogger(vdLogger::kFileOutput, 0, nullptr, true);
        if (!g_logger) {
            std::fputs("Vantor error: Couldn't create log manager!...\n", stderr);
            return false;
        }
    }
    g_logger->SetLevel(LogLevelFromEnvironment());
    const std::string path = LogFilePath(dir);
    if (!g_logger->SetFile(path.c_str(), true))
        std::fputs("Vantor error: Can't set up log file! Logs are disabled.\n", stderr);
    vdLog(kSource, kLogInfo, "Logger created.");
    return true;
}

bool InitVantor()
{
    g_ready = 0;
    if (!g_logger && !InitVantorLog(nullptr))
        return false;
    vdMain *engine = nullptr;
    bool ok = trySection("InitVantor", kLogInfo, [&] {
        engine = g_factory ? g_factory() : new (std::nothrow) vdMain;
        if (!engine)
            throw stdError(kSource, "Can't create vdMain object!");
        vdLog(kSource, kLogDetail, "vdMain object created");
        if (!engine->Init())
            throw stdError(kSource, "Can't init vdMain!");
        vdLog(kSource, kLogInfo, "vdMain object inited");
        return true;
    });
    if (!ok) {
        // Nothing would free it while the layer is not ready.
        delete engine;
        return false;
    }
    delete g_engine;
    g_engine = engine;
    g_ready = 1;
    return true;
}

bool ApplyVantorSettings(const char *dir, const char *proxyHost, int proxyPort,
                         const char *proxyUser, const char *proxyPassword)
{
    EngineSettings settings;
    settings.installDir = dir ? dir : "";
    settings.proxyHost = proxyHost ? proxyHost : "";
    settings.proxyPort = static_cast<uint16_t>(proxyPort);
    settings.proxyUser = proxyUser ? proxyUser : "";
    settings.proxyPassword = proxyPassword ? proxyPassword : "";
    return SetVantorSettings(settings);
}

bool SetVantorSettings(const EngineSettings &settings)
{
    if (!g_ready)
        return false;
    return trySection("SetVantorSettings", kLogInfo, [&] {
        if (!settings.installDir.empty()) {
            if (!g_engine->SetInstallDir(settings.installDir))
                throw stdError(kSource, "Can't set up specified dir");
        } else if (!g_engine->SetInstallDir("c:\\temp") && !g_engine->SetInstallDir("c:\\tmp")) {
            throw stdError(kSource, "Can't set up c:\\temp || c:\\tmp");
        }
        vdLog(kSource, kLogInfo, "InstallDir set to %s", g_engine->GetInstallDir());
        if (settings.proxyPort != 0 && !settings.proxyHost.empty() &&
            !g_engine->SetProxy(settings.proxyHost, settings.proxyPort, settings.proxyUser,
                                settings.proxyPassword))
            throw stdError(kSource, "Can't set up proxy!");
        return true;
    });
}

bool InitVantorPhase1(const char *dir, const char *proxyHost, uint16_t proxyPort,
                      const char *proxyUser, const char *proxyPassword)
{
    if (!g_ready)
        return false;
    return trySection("InitVantorPhase1", kLogInfo, [&] {
        if (dir || proxyHost)
            ApplyVantorSettings(dir, proxyHost, proxyPort, proxyUser, proxyPassword);
        vdLog(kSource, kLogInfo, "\n\tCalling LoadConfigFile()\n\n");
        if (!g_engine->LoadConfigFile())
            throw stdError(kSource, "Can't load config file...");
        vdLog(kSource, kLogInfo, "LoadConfigFile() thread started");
        vdLog(kSource, kLogDetail, "Waiting until LoadConfigFile thread finished...");
        waitForTopThread("LoadConfigFile thread finished!");
        vdLog(kSource, kLogDetail, "Ok, config file loaded...");
        return true;
    });
}

bool GetVantorSourcesList(std::vector<std::string> *urls, std::vector<std::string> *descriptions)
{
    if (!g_ready)
        return false;
    return trySection("GetVantorSourcesList", kLogInfo, [&] {
        if (!g_engine->ParseConfigFile())
            throw stdError(kSource, "Can't parse configuration file!");
        std::vector<Location> locations;
        if (!g_engine->GetLocations(&locations))
            throw stdError(kSource, "Can't get locations! Confused... :(");
        for (const Location &location : locations) {
            if (urls)
                urls->push_back(std::string(location.protocol == kProtoFtp ? "ftp://" : "http://") +
                                location.host + location.path);
            if (descriptions)
                descriptions->push_back(location.description);
        }
        return true;
    });
}

bool SetVantorSourcesList(const std::vector<std::string> *urls)
{
    if (!g_ready)
        return false;
    return trySection("SetVantorSourcesList", kLogInfo, [&] {
        if (!g_engine->ParseConfigFile())
            throw stdError(kSource, "Can't parse configuration file!");
        if (!urls || urls->empty())
            throw stdError(kSource, "List of sources is empty!");
        std::unique_ptr<Location[]> list(new (std::nothrow) Location[urls->size()]());
        if (!list)
            throw stdError(kSource, "Not enough memory to create ilst of sites!");
        for (size_t i = 0; i < urls->size(); ++i) {
            vdUrlParts parts = SplitSourceUrl((*urls)[i]);
            list[i].protocol = parts.protocol;
            if (!CopyField(list[i].host, parts.host) || !CopyField(list[i].path, parts.path))
                throw stdError(kSource, "Source '%s' is too long!", (*urls)[i].c_str());
            vdLog(kSource, kLogDetail, "Host derived: %s", list[i].host);
            vdLog(kSource, kLogInfo, "Path derived: %s", list[i].path);
        }
        if (!g_engine->SetLocations(list.get(), static_cast<int>(urls->size()), 0))
            throw stdError(kSource, "Can't set locations!");
        return true;
    });
}

bool GetVantorSnapshotsList(std::vector<std::string> *names, std::vector<std::string> *descriptions)
{
    if (!g_ready)
        return false;
    bool ok = false;
    try {
        ok = g_engine->GetSnapshotsList(names, descriptions);
    } catch (const stdThreadExit &) {
        throw;
    } catch (...) {
        ok = false;
    }
    vdLog(kSource, kLogInfo, "GetVantorSnapshotsList() returned with... %s",
          ok ? "success" : "ERROR");
    return ok;
}

bool SetVantorSnapshotPath(const char *snapshot)
{
    if (!g_ready)
        return false;
    try {
        g_engine->SetSnapshotPath(snapshot);
    } catch (const stdThreadExit &) {
        throw;
    } catch (...) {
    }
    vdLog(kSource, kLogInfo, "SetVantorSnapshotPath() finished");
    return true;
}

int GetVantorImagesCount(std::vector<std::string> *names)
{
    if (!g_ready)
        return 0;
    if (names)
        names->clear();
    int count = 0;
    try {
        count = g_engine->GetImagesCount(names);
    } catch (const stdThreadExit &) {
        throw;
    } catch (...) {
        count = 0;
    }
    vdLog(kSource, kLogInfo, "GetVantorImagesCount() called. Return is %i", count);
    return count;
}

bool SetVantorAllImagesFlag(bool all)
{
    if (!g_ready)
        return false;
    vdLog(kSource, kLogInfo, "SetVantorAllImagesFlag(): setting flag to %s",
          all ? "all images" : "first image ONLY");
    try {
        return g_engine->SetAllImagesFlag(all);
    } catch (const stdThreadExit &) {
        throw;
    } catch (...) {
        return false;
    }
}

void SetStatusCallback(Status_callback callback)
{
    if (!g_ready)
        return;
    g_engine->SetStatusCallback(callback);
    vdLog(kSource, kLogDetail, "Status_callback (trace) function has been set");
}

void SetWaiterCallback(Waiter_callback callback)
{
    if (!g_ready)
        return;
    g_engine->SetWaiterCallback(callback);
    vdLog(kSource, kLogDetail, "Waiter_callback function has been set");
}

void SetPercentCallback(Percent_callback callback)
{
    if (!g_ready)
        return;
    g_guiPercent = callback;
    g_engine->SetPercentCallback(PercentTrampoline);
    vdLog(kSource, kLogDetail, "Percent_callback function has been set");
    SetAssemblePercentCallback(callback);
}

void SetAssemblePercentCallback(AssemblePercent_callback callback)
{
    if (!g_ready)
        return;
    g_guiAssemblePercent = callback;
    g_engine->SetAssemblePercentCallback(PercentTrampoline);
    vdLog(kSource, kLogDetail, "AssemblePercent_callback function has been set");
}

void SetErrorCallback(Error_callback callback, int waitMode)
{
    if (!g_ready)
        return;
    g_engine->SetErrorCallback(callback);
    g_engine->SetWaitMode(waitMode);
    vdLog(kSource, kLogDetail, "Error_callback function has been set");
}

void SetDialogMesgFuncCallback(DialogMesgFunc_callback callback)
{
    if (!g_ready)
        return;
    g_engine->SetDialogMesgFuncCallback(callback);
    vdLog(kSource, kLogDetail, "DialogMesgFunc_callback function has been set");
}

void SetProxyAuthCallback(ProxyAuth_callback callback)
{
    if (!g_ready)
        return;
    g_engine->SetProxyAuthCallback(callback);
    vdLog(kSource, kLogDetail, "ProxyAuth_callback function has been set");
}

int PercentTrampoline(int position)
{
    if (g_engine) {
        const ProgressRecord &p = g_engine->Progress();
        g_totalKB = p.totalKB;
        g_loadedKB = p.loadedKB;
        g_position = p.position;
        g_rateKBps = p.rateKBps;
        g_hours = p.hours;
        g_minutes = p.minutes;
        g_seconds = p.seconds;
    }
    // Download and assembling progress go to the same place; the function
    // set last for assembling is the one the wizard gave for both.
    Percent_callback gui = g_guiAssemblePercent ? g_guiAssemblePercent : g_guiPercent;
    return gui ? gui(position) : 0;
}

bool GetVantorProgress(ProgressInfo *progress)
{
    if (!g_ready)
        return false;
    vdLog(kSource, kLogDetail, "GetVantorProgress(): Entering try section");
    if (!progress) {
        stdError(kSource, "Progress structure wasn't initialized!");
        vdLog(kSource, kLogInfo, "\terror has occured, so stoping now!");
        return false;
    }
    progress->totalKBytes = g_totalKB;
    progress->loadedKBytes = g_loadedKB;
    progress->position = g_position;
    progress->rateKBps = g_rateKBps;
    progress->hoursLeft = g_hours;
    progress->minutesLeft = g_minutes;
    progress->secondsLeft = g_seconds;
    vdLog(kSource, kLogDetail, "Progress info recieved.");
    vdLog(kSource, kLogDetail, "\tProgress bar position: %i", progress->position);
    vdLog(kSource, kLogDetail, "\tKBytes loaded: %0.2f", progress->loadedKBytes);
    vdLog(kSource, kLogDetail, "\tDownloading rate: %0.2f", progress->rateKBps);
    vdLog(kSource, kLogDetail, "\tEstimate time remains: %d:%d:%d", progress->hoursLeft,
          progress->minutesLeft, progress->secondsLeft);
    vdLog(kSource, kLogDetail, "GetVantorProgress() done: Leaving try section");
    return true;
}

bool GetVantorStatus(unsigned *messageId, std::vector<std::string> *params1,
                     std::vector<std::string> *params2)
{
    if (!g_ready)
        return false;
    const EngineStatus &status = g_engine->Status();
    if (messageId)
        *messageId = static_cast<unsigned>(status.messageId);
    if (params1 && !status.params1.empty())
        *params1 = status.params1;
    if (params2 && !status.params2.empty())
        *params2 = status.params2;
    return true;
}

bool DownloadFiles(bool addRpms, const std::string &dir, const std::vector<std::string> &files,
                   bool forceGzip)
{
    if (!g_ready)
        return false;
    return trySection("DownloadFiles", kLogInfo, [&] {
        if (!g_engine->SetInstallDir(dir))
            throw stdError(kSource, "Can't set install directory!");
        vdLog(kSource, kLogInfo, "InstallDir set to %s", g_engine->GetInstallDir());
        if (addRpms) {
            if (!g_engine->AddRPMStoUrls())
                throw stdError(kSource, "Can't add RPMS to urls!");
            vdLog(kSource, kLogInfo, "AddRPMStoUrls() succeded.");
        }
        if (!files.empty()) {
            if (!g_engine->SetLocalFilesInfo(files))
                throw stdError(kSource, "Can't set local files info!");
            vdLog(kSource, kLogInfo, "SetLocalFilesInfo() succeded.");
        }
        if (forceGzip) {
            if (!g_engine->SetForceGzipDecompression())
                throw stdError(kSource, "Can't set ForceGzipDecompression!");
            vdLog(kSource, kLogInfo, "SetForceGzipDecompression() succeded.");
        }
        vdLog(kSource, kLogInfo, "\n\tCalling BeginDownload()\n\n");
        if (!g_engine->BeginDownload())
            throw stdError(kSource, "Can't start main download thread!");
        vdLog(kSource, kLogInfo, "main download thread started");
        vdLog(kSource, kLogDetail, "Waiting until main thread finished...");
        waitForTopThread("Main thread finished!");
        vdLog(kSource, kLogInfo, "Quiting download pseudoloop with success!");
        return true;
    });
}

bool DownloadPackages(const std::string &dir, const std::vector<std::string> &files, bool forceGzip)
{
    return DownloadFiles(true, dir, files, forceGzip);
}

bool DownloadImages(const char *dir)
{
    return DownloadFiles(false, dir ? dir : "", std::vector<std::string>(), false);
}

bool AssemblingFiles()
{
    if (!g_ready)
        return false;
    return trySection("AssemblingFiles", kLogInfo, [&] {
        vdLog(kSource, kLogInfo, "\n\tCalling BeginAssembling()...\n\n");
        if (!g_engine->BeginAssembling())
            throw stdError(kSource, "Can't start main assembling thread!");
        vdLog(kSource, kLogInfo, "main assemble thread started");
        vdLog(kSource, kLogInfo, "Waiting until main assemblie thread finished...");
        waitForTopThread("Main assemble thread finished!");
        vdLog(kSource, kLogInfo, "Quiting main pseudoloop...");
        return true;
    });
}

bool PauseDownload()
{
    return !g_ready || g_engine->Pause();
}

bool ResumeDownload()
{
    return !g_ready || g_engine->Resume();
}

bool StopDownload()
{
    return !g_ready || g_engine->Shutdown();
}

bool DoneVantor()
{
    if (!g_ready)
        return true;
    g_ready = 0;
    delete g_engine;
    g_engine = nullptr;
    delete g_logger;
    g_logger = nullptr;
    g_guiPercent = nullptr;
    g_guiAssemblePercent = nullptr;
    return true;
}

void SetVantorEngineFactory(vdMainFactory factory)
{
    g_factory = factory;
}
