// The download engine's API: the flat functions through which the download
// wizard drives the engine.
//
// The layer owns one logger and one engine object (vdMain).  InitVantor makes
// the engine; until it has succeeded every call answers false (0 for
// GetVantorImagesCount), except PauseDownload, ResumeDownload, StopDownload
// and DoneVantor, which answer true.  The long calls (InitVantorPhase1,
// DownloadFiles and its two forms, AssemblingFiles) start the engine's top
// thread and wait for it, so the wizard calls them from a worker thread of
// its own; GetVantorProgress, GetVantorStatus and the three controls may be
// called meanwhile from any other thread.  The engine reports back through
// the seven callbacks, which run on engine threads.  Nothing is ever thrown
// out of these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Copied out by GetVantorProgress: the values of the engine's last progress
// computation.
struct ProgressInfo {
    double totalKBytes = 0;  // all data to fetch
    double loadedKBytes = 0; // already on disk
    int32_t position = 0;    // 0..100, 99 until every byte has arrived
    double rateKBps = 0;
    int32_t hoursLeft = 0;
    int32_t minutesLeft = 0;
    int32_t secondsLeft = 0;
};

struct EngineSettings {
    std::string installDir;
    std::string proxyHost;
    uint16_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
};

// A status text changed.
using Status_callback = void (*)(const std::string &message);
// A "please wait" text: once when a wait begins, once when it ends.
using Waiter_callback = void (*)(const std::string &message);
// Download or assembling progress, position 0..100; the result is ignored.
using Percent_callback = int (*)(int position);
using AssemblePercent_callback = int (*)(int position);
// The engine's work ended with an error.
using Error_callback = void (*)(const std::string &message);
// A question: 1 yes/continue, below 1 no/break.
using DialogMesgFunc_callback = int (*)(const std::string &message, bool cancellable);
// Proxy credentials: 1 when user and password were filled in, below 1 when
// the user cancelled.  retry is set from the second request on.
using ProxyAuth_callback = int (*)(std::string &user, std::string &password, bool retry);

bool InitVantorLog(const char *dir);
bool InitVantor();
bool ApplyVantorSettings(const char *dir, const char *proxyHost, int proxyPort,
                         const char *proxyUser, const char *proxyPassword);
bool SetVantorSettings(const EngineSettings &settings);
bool InitVantorPhase1(const char *dir, const char *proxyHost, uint16_t proxyPort,
                      const char *proxyUser, const char *proxyPassword);
bool GetVantorSourcesList(std::vector<std::string> *urls, std::vector<std::string> *descriptions);
bool SetVantorSourcesList(const std::vector<std::string> *urls);
bool GetVantorSnapshotsList(std::vector<std::string> *names,
                            std::vector<std::string> *descriptions);
bool SetVantorSnapshotPath(const char *snapshot);
int GetVantorImagesCount(std::vector<std::string> *names);
bool SetVantorAllImagesFlag(bool all);

void SetStatusCallback(Status_callback callback);
void SetWaiterCallback(Waiter_callback callback);
void SetPercentCallback(Percent_callback callback);
void SetAssemblePercentCallback(AssemblePercent_callback callback);
void SetErrorCallback(Error_callback callback, int waitMode);
void SetDialogMesgFuncCallback(DialogMesgFunc_callback callback);
void SetProxyAuthCallback(ProxyAuth_callback callback);

bool GetVantorProgress(ProgressInfo *progress);
bool GetVantorStatus(unsigned *messageId, std::vector<std::string> *params1,
                     std::vector<std::string> *params2);

bool DownloadFiles(bool addRpms, const std::string &dir, const std::vector<std::string> &files,
                   bool forceGzip);
bool DownloadPackages(const std::string &dir, const std::vector<std::string> &files,
                      bool forceGzip);
bool DownloadImages(const char *dir);
bool AssemblingFiles();

bool PauseDownload();
bool ResumeDownload();
bool StopDownload();
bool DoneVantor();

// The layer's own percent callback: copies the engine's progress record for
// GetVantorProgress and calls the wizard's function; 0 when none is set.
int PercentTrampoline(int position);

// Makes the engine object that InitVantor creates, in place of a plain
// vdMain: for hosts (and tests) that extend the engine.  Null restores the
// plain one.
class vdMain;
using vdMainFactory = vdMain *(*)();
void SetVantorEngineFactory(vdMainFactory factory);
