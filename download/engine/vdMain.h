// The engine object: settings, download locations, the files to fetch and
// the parts of the file being fetched, status and progress, the wizard's
// callbacks, the engine's locks and its top thread.
//
// The API layer (vd_wrapper.h) makes exactly one and calls it from the
// wizard's threads; the engine's own threads (the top thread, the transfer
// threads) call it through the object they are given.  Every operation is
// virtual, so an engine can be extended (or, in tests, scripted) by a
// subclass.  Failures raise stdError where the API reports them, and engine
// events through SetStatus elsewhere.  Win32.
#pragma once

#include "ftp.h"
#include "stdThread.h"
#include "vdConfig.h"
#include "vdMessages.h"
#include "vdServerConfig.h"
#include "vd_wrapper.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

class stdSocket;
struct vdFileInfo;
struct FilePart;

// One download location (mirror or configuration server).
struct Location {
    int protocol = 0; // vdProtocol
    char host[kHostSize] = {};
    char path[kPathSize] = {};
    // The path as configured, before the snapshot was added to it.
    char basePath[kPathSize] = {};
    unsigned char selected = 0;
    char description[kDescriptionSize] = {};
    char address[kAddressSize] = {}; // resolved dotted address
    double curRate = 0;              // KB/s, last sample
    double IntegralRate = 0;         // running mean
    double PeakRate = 0;
    unsigned long samples = 0;
    time_t firstSample = 0;
    time_t lastSample = 0;
    stdSocket *socket = nullptr;
    stdThread *Thread = nullptr;
    vdFileInfo *CurFile = nullptr;
    FilePart *CurPart = nullptr;
    uint32_t bytes = 0;
    unsigned char Busy = 0, Succeeded = 0, NetErr = 0, SrvErr = 0, Killed = 0, CrcFailed = 0,
                  Changed = 0;
    unsigned char ProxyForceThrough = 0;
    unsigned ForceThroughCount = 0;
    uint32_t BlockSize = 0;
    uint32_t PrevBlockSize = 0;
    // The FTP session, kept between the transfer threads of the location.
    FtpSession ftp;
};

struct PartChecksum {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::string md5;
};

struct SubImage {
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// File states of vdFileInfo::status.
enum vdFileStatus : int { kFileInfoError = 1, kFileReady = 3 };

// One file to fetch.
struct vdFileInfo {
    char directory[kPathSize] = "/"; // on the server, with its "/"
    char name[kPathSize] = {};       // plain file name in the download directory
    char checksum[kPathSize] = {};   // MD5 text, empty when none
    char checksumFile[kPathSize] = {};
    unsigned char hasChecksumFile = 0;
    std::vector<PartChecksum> partChecksums;
    std::vector<SubImage> subImages;
    int status = kFileReady;
    uint32_t remoteSize = 0;
    uint32_t localSize = 0;
    uint32_t sizeToFetch = 0;
    uint32_t partSize = 0;  // the part size it was fetched with, 0: the engine's
    int64_t remoteTime = 0; // UTC seconds, 0 when not known
    std::FILE *stream = nullptr;
    unsigned char infoDone = 0;
    unsigned char image = 0;
    unsigned char skipped = 0;
};

// One part of a split file (or a whole-file copy in a race of locations).
struct FilePart {
    int32_t reserved0 = 0;
    std::FILE *hFile = nullptr;
    stdThread *Thread = nullptr;
    ::Location *Location = nullptr;
    uint8_t *buffer = nullptr;
    char Name[kPathSize] = {};
    int32_t Index = 0;
    uint32_t RangeBegin = 0;
    uint32_t SizeOfPart = 0;
    uint32_t Size = 0;
    uint32_t StoredSize = 0;
    uint32_t SizeLoaded = 0;
    uint32_t RangeMain = 0;
    // InChain marks every part of a chain, its head too, so that a chain
    // whose head is at offset 0 (RangeMain 0 like a lone part) is still told
    // apart from the parts around it.
    unsigned char InProgress = 0, Chained = 0, InChain = 0, Done = 0, Touched = 0;
};

// Status classes.
enum vdStatusClass : int {
    kStatusNone = 0,
    kStatusWorking = 1,
    kStatusNetError = 2,
    kStatusServerError = 3,
    kStatusFatal = 4,
    kStatusIntegrity = 5,
    kStatusFailed = 6,
    kStatusUnreachable = 7,
};

struct EngineStatus {
    int32_t statusClass = kStatusNone;
    int32_t messageId = 0;
    char text[1024] = {};
    std::vector<std::string> params1; // file names
    std::vector<std::string> params2; // numbers
};

struct ProgressRecord {
    double totalKB = 0;
    double loadedKB = 0;
    int32_t position = 0;
    double rateKBps = 0;
    int32_t hours = 0, minutes = 0, seconds = 0;
};

// What a transfer thread is started with; it copies it before the next
// start fills it again.
struct ThreadStartRecord {
    vdMain *engine = nullptr;
    ::Location *location = nullptr;
    vdFileInfo *file = nullptr;
    FilePart *part = nullptr;
    unsigned char mode = 0; // 1 a part of a split file, 0 a whole-file race
};

// Engine settings with deployment defaults.
constexpr uint32_t kDefaultPartSize = 102400;
constexpr uint32_t kDefaultBlockSize = 10240;
constexpr uint32_t kAllocationStep = 102400;
constexpr uint32_t kGunzipBlock = 102400;
extern const char kDefaultInstallDir[];
extern const char kDefaultSnapshot[];
extern const char kConfigFileName[];

class vdMain
{
    friend struct vdTopThreadEntry;
    friend class HttpTransfer;
    friend class FtpTransfer;

  public:
    vdMain();
    // 0
    virtual ~vdMain();
    vdMain(const vdMain &) = delete;
    vdMain &operator=(const vdMain &) = delete;

    // 1-21: settings, configuration, locations and files.
    virtual bool Init();
    virtual bool SetInstallDir(const std::string &dir);
    virtual const char *GetInstallDir() const;
    virtual bool SetProxy(const std::string &host, unsigned short port, const std::string &user,
                          const std::string &password);
    virtual bool SetConfigFileName(const std::string &name);
    virtual bool ParseConfigFile();
    virtual bool GetLocations(std::vector<Location> *out);
    virtual bool SetLocations(const Location *list, int count, int selected);
    virtual bool AddRPMStoUrls();
    virtual bool SetForceGzipDecompression();
    virtual bool DecompressFile(vdFileInfo *file);
    virtual bool GetLocalFilesInfo();
    virtual bool SetLocalFilesInfo(const std::vector<std::string> &files);
    virtual bool GetLatestSnapshotPath();
    virtual bool GetSnapshotsList(std::vector<std::string> *names,
                                  std::vector<std::string> *descriptions);
    virtual bool SetSnapshotPath(const char *path);
    virtual int GetImagesCount(std::vector<std::string> *names);
    virtual bool SetAllImagesFlag(bool all);
    virtual void SetImagesChoice(bool firstOnly);
    virtual bool FindSecondImageFileNameInStatusMesg();
    virtual bool IsLaterImage(const vdFileInfo *file) const;

    // 22-33: events, status and progress.  SetStatus reports an engine event
    // (0..86) from an engine thread and may end that thread.
    virtual bool SetStatus(int event, unsigned long argument);
    virtual void SetStatusMessage(int statusClass, int messageId);
    virtual void SetMessage(const char *text);
    virtual void UpdateInformationProgress(unsigned index, uint64_t bytes);
    virtual void ResetProgress(bool all);
    virtual void SetTotalFromFiles();
    virtual void AddToTotal(uint64_t bytes);
    virtual void SetTotalFromParts();
    virtual bool ProgressDisplay(uint64_t bytes, uint64_t correction);
    virtual bool CheckFreeSpace();

    // 34-39: top threads and controls.
    virtual bool LoadConfigFile();
    virtual bool BeginDownload();
    virtual bool BeginAssembling();
    virtual bool Shutdown();
    virtual bool Pause();
    virtual bool Resume();

    // 41-53
    virtual void SetDefaultLocations();
    virtual void CleanUpFileDataInLocationsArray();
    virtual void CleanUpLocationsData();
    virtual bool RetrieveFilesInformation();
    virtual bool RetrieveFile(vdFileInfo *file);
    virtual bool RunSimultaneousLogic(bool infoMode);
    virtual bool RunConcurentLogic(uint32_t partSize);
    virtual void StartPartThread(unsigned char mode);
    virtual void StartInfoThread();
    virtual bool AssembleFile(vdFileInfo *file);
    virtual bool VerifyFile(vdFileInfo *file);
    virtual bool CheckFileByParts(vdFileInfo *file);
    virtual bool MakeSubImages();

    // 40: a received block's bookkeeping (the caller wrote it to the file).
    virtual void SyncingDataArrays(vdFileInfo *file, ::Location *location, FilePart *head,
                                   FilePart *&current, const uint8_t *data, uint32_t length,
                                   unsigned char &stop, unsigned char &serverError,
                                   unsigned char &handled);

    // 54-67: state files.
    virtual bool ReadFilesInfo();
    virtual bool WriteFilesInfo();
    virtual bool WriteFinishedMarker();
    virtual bool ReadPartMap(vdFileInfo *file);
    virtual bool WritePartMap(vdFileInfo *file);
    virtual bool UpdateChangedParts(vdFileInfo *file);
    virtual bool WriteFullPartMap(vdFileInfo *file);
    // After a checksum check: failed lists, per part, whether it must be
    // fetched again.
    virtual bool WritePartMapByChecksums(vdFileInfo *file, const std::vector<bool> &failed);
    virtual bool RemovePartMap(vdFileInfo *file);
    virtual bool ReadLocationStats();
    virtual bool WriteLocationStats();
    virtual bool LoadMD5Sums();
    virtual bool ReadMD5Sums();
    virtual bool ReadCRCFileInfo(vdFileInfo *file);

    // 68-78
    virtual ::Location *ChooseStartLocation();
    virtual bool CheckFirstSuccess(bool infoMode);
    virtual bool PartIsReady(FilePart *part);
    virtual bool FileIsComplete(vdFileInfo *file);
    // Whole-file checks of the simultaneous logic: which copy is this.
    static bool IsWholeFilePart(const vdFileInfo *file, const FilePart *part);

    // The scheduler of a split file and the checks of single parts; the
    // part lookups and the location choice are made under the parts lock.
    virtual ::Location *ChooseLocation();
    virtual ::Location *Worst(::Location *best);
    virtual FilePart *FindFreePart();
    virtual FilePart *FindUnfinishedPart();
    virtual bool AllPartsDone();
    virtual bool VerifyParts(vdFileInfo *file, FilePart *part);
    virtual bool VerifyPartFromMemory(vdFileInfo *file, FilePart *part);

    // 79-88: files of the download directory.
    virtual int64_t LocalFileSize(const char *name);
    // After a join that stopped midway: whether what was joined agrees with
    // the parts it emptied (true also when no join is under way).
    virtual bool CheckFileStatsAfterInterruptedAssembling(vdFileInfo *file);
    virtual bool FileExists(const char *name);
    virtual bool PathIsWritable(const char *path);
    virtual bool TruncateFileToSize(const char *path, uint32_t size);
    virtual bool CreateFileWithSize(const char *name, uint32_t size, bool counting);
    virtual bool CreateFileOfRecord(vdFileInfo *file, bool counting);
    virtual bool ResetFile(vdFileInfo *file);

    // 89-93: top thread control.
    virtual int StartInit();
    virtual int StartDownloadProcess();
    virtual int StartAssembleAndVerifyProcess();
    // Waits for the top thread to end and forgets it; false when none ran.
    virtual bool WaitTopThread();
    virtual void KillAllThreads();
    virtual bool ResolveUrlsNames();
    virtual void ReportFtpError(int code);
    virtual void CheckShutdown();

    // 94-102: the wizard's callbacks.
    virtual void SetStatusCallback(Status_callback callback);
    virtual void SetWaiterCallback(Waiter_callback callback);
    virtual void SetErrorCallback(Error_callback callback);
    virtual void SetWaitMode(int waitMode);
    virtual void SetPercentCallback(Percent_callback callback);
    virtual void SetAssemblePercentCallback(AssemblePercent_callback callback);
    virtual void SetUnusedCallback(void *callback);
    virtual void SetDialogMesgFuncCallback(DialogMesgFunc_callback callback);
    virtual void SetProxyAuthCallback(ProxyAuth_callback callback);

    // Transfer threads' bodies and cancel handlers; their argument is the
    // engine, whose ThreadStartRecord they copy first.
    static void httpGetFilesInfoProc(void *engine);
    static void httpGetFileProc(void *engine);
    static void ftpGetFilesInfoProc(void *engine);
    static void ftpGetFileProc(void *engine);
    static void OnCancel_GetFileProc(stdCancelFrame *frame);
    static void OnCancel_GetFilesInfoProc(stdCancelFrame *frame);
    // A transfer thread has copied its start record.
    void ReleaseStartRecord() { StartSemaphore.post(); }

    // What the engine asks of the system, so that a test can set it: the
    // clock of the progress display and the free space of a drive.
    virtual time_t Now();
    virtual bool DiskFreeBytes(const std::string &root, uint64_t &freeBytes);
    // A host's dotted address into address (kAddressSize bytes); a dotted
    // address is taken as it is.
    virtual bool LookUpHost(const char *host, char *address);

    // Read by the API layer and tests.
    const EngineStatus &Status() const { return m_status; }
    const ProgressRecord &Progress() const { return m_progress; }
    const std::vector<Location> &Locations() const { return m_urls; }
    const std::vector<vdFileInfo> &Files() const { return m_files; }
    const char *SnapshotPath() const { return m_snapshotPath; }
    bool ProxyInUse() const { return m_proxyInUse != 0; }
    const char *ProxyHost() const { return m_proxyHost; }
    unsigned short ProxyPort() const { return m_proxyPort; }
    // The composed "Proxy-Authorization: ..." line; never logged.
    const std::string &ProxyAuthLine() const { return m_proxyAuthLine; }
    int ImagesCount() const { return m_imagesCount; }
    bool ShuttingDown() const { return m_shutdown != 0; }
    stdThread *TopThread() const { return m_topThread; }
    uint64_t AllocatedBytes() const { return m_allocatedBytes; }
    uint64_t TotalBytes() const { return m_totalBytes; }
    uint64_t LoadedBytes() const { return m_loadedBytes; }
    uint64_t StoredBytes() const { return m_storedBytes; }
    const std::vector<FilePart> &Parts() const { return m_file_parts; }
    unsigned long SpaceNeededMB() const { return m_spaceNeededMB; }
    unsigned long SpaceFreeMB() const { return m_spaceFreeMB; }
    // dir + sub-directory + name.
    std::string LocalPath(const char *name) const;

  protected:
    // Starts an undetached top thread over body; false when it does not run.
    bool StartTopThread(int (*body)(void *), const char *notInited, const char *notRunning,
                        const char *spawned);
    // Applies the images choice to the file list.
    void ApplyImagesChoice();
    // A file record from a configuration entry; false for an entry that
    // cannot be used (the record is then marked with an information error).
    bool FileFromConfig(const ConfigFile &entry, vdFileInfo &file);
    void MarkInformationError(vdFileInfo &file, const char *why);
    // The part map's name of a file, in the download folder.
    std::string PartMapPath(const vdFileInfo *file) const;
    // Writes text to a file of the download folder; false (and a log line)
    // when it cannot be written.
    bool WriteStateFile(const std::string &path, const std::string &text, const char *failText);
    // The same, replacing the old file at once (never left half written).
    bool WriteStateFileWhole(const std::string &path, const std::string &text,
                             const char *failText);
    // The top threads' bodies run inside this: a stdError ends the work as a
    // fatal error, and no transfer thread outlives the top thread.
    int RunTopThread(int (vdMain::*body)());
    // KillAllThreads; a caller that is itself cancelled meanwhile ends when
    // honourOwnCancel is set.
    void EndTransferThreads(bool honourOwnCancel);
    // Lets go of the current-file lock when the calling thread still holds it.
    void ReleaseCurFileLock();
    Location *CallerLocation();
    // The parts of a file of size bytes cut at partSize, named name.
    void ComposeParts(const vdFileInfo &file, uint32_t partSize);
    // The cancel handler's settling of the ending thread's part or chain and
    // of its location (under the parts lock).
    void SettleEndingThread(stdCancelFrame *frame);
    // Checks a joined file, and fetches again the parts that fail when it
    // has per-part sums.
    bool VerifyAndRepair(vdFileInfo *file);
    // Grows free part P into a chain of contiguous free parts for location
    // B (the caller holds the parts lock).
    void BuildChain(FilePart *P, ::Location *B);
    // B fetches a block within ten seconds at its peak rate.
    static bool IsFast(const ::Location &B);
    // Cancels a running transfer thread and waits for its end and its
    // cancel handler; a thread that has ended already is left as it is.
    void CancelTransferThread(stdThread *thread);
    // Copies size bytes (0: to its end) of from at fromOffset into to, opened
    // with toMode ("abc" appends, "r+bc" writes at toOffset, "wbc" starts it
    // afresh), in blocks, with cancel handling; prefix heads the log lines.
    // At most limit bytes (0: no limit) are taken from the source.  Returns
    // an engine event, 0 on success, -1 when a cancel request stopped it.
    int CopyBlocks(const char *prefix, const std::string &from, uint32_t fromOffset, uint32_t size,
                   uint32_t limit, const std::string &to, const char *toMode, uint32_t toOffset);
    // Assembling progress of bytes more, told to the wizard in percent of
    // the file being joined.
    void AssembleProgress(uint64_t bytes);
    uint64_t m_assembleDone = 0, m_assembleTotal = 0;

    // Settings and configuration.
    unsigned char m_configParsed = 0;
    unsigned char m_allImagesFlagSet = 0;
    unsigned char m_firstImageOnly = 0;
    unsigned char m_checksums = 0;
    vdConfig *m_config = nullptr;
    char m_configName[kPathSize] = {};
    char m_snapshotPath[kPathSize] = {};
    unsigned char m_snapshotChosen = 0;
    unsigned char AddRPMS = 0;
    unsigned char m_forceGzip = 0;
    volatile unsigned char m_shutdown = 0;
    volatile unsigned char m_topThreadWaits = 1;
    unsigned char m_cancelTopCooperatively = 0;
    unsigned char m_waitMode = 0;
    unsigned char m_endThreadOnError = 1;
    int m_imagesCount = 0;
    char m_installDir[kPathSize] = {};
    unsigned char m_filesSetByCaller = 0;
    unsigned char m_rewriteInfo = 0;

    // Status and progress.
    EngineStatus m_status;
    uint64_t m_totalBytes = 0;
    uint64_t m_loadedBytes = 0;
    uint64_t m_storedBytes = 0;
    uint64_t m_allocatedBytes = 0;
    time_t m_startTime = 0;
    time_t m_lastDisplay = 0;
    ProgressRecord m_progress;
    unsigned char m_checkFreeSpace = 1;
    int m_savedClass = 0, m_savedMessage = 0;
    volatile unsigned char m_errorReported = 0;
    unsigned m_highestInfoIndex = 0;
    unsigned long m_spaceNeededMB = 0, m_spaceFreeMB = 0;

    // Files, parts, locations.
    uint32_t m_PartSize = kDefaultPartSize;
    uint32_t m_BlockSize = kDefaultBlockSize;
    stdThread *volatile m_topThread = nullptr;
    std::vector<vdFileInfo> m_files;
    std::vector<FilePart> m_file_parts;
    uint32_t m_nominalPartSize = 0;
    std::vector<Location> m_urls;
    int m_selected = 0;
    vdFileInfo *CurFileInfo = nullptr;
    ::Location *CurLocation = nullptr;
    FilePart *CurFilePart = nullptr;
    stdSemaphore StartSemaphore{1};
    ThreadStartRecord m_threadStart;
    stdSemaphore *volatile m_DownloadSemaphore = nullptr;
    int FastestLocation = 0;
    // The scheduler fetches repair parts: the file's part map is not theirs.
    unsigned char m_repairPass = 0;
    // Transfer threads started by the running scheduler, deleted by it once
    // they have ended.
    std::vector<stdThread *> m_startedThreads;
    char m_subDir[8] = "\\";

    // Proxy.
    unsigned char m_proxyInUse = 0;
    unsigned char m_proxyAuth = 0;
    char m_proxyHost[kHostSize] = {};
    char m_proxyAddress[kAddressSize] = {};
    unsigned short m_proxyPort = 0;
    std::string m_proxyAuthLine;
    // The password of anonymous FTP logins.
    std::string m_ftpPassword = kFtpAnonymousPassword;
    unsigned m_407count = 0;
    unsigned m_407answered = 0;
    int m_rememberedLocations = 0;
    unsigned char m_readOtherChecksumFiles = 0;
    unsigned char m_packagesMode = 0;

    std::FILE *m_TmpMainFile = nullptr;
    std::FILE *m_PartFile = nullptr;

    // The nine locks.
    stdCriticalSection m_mainLock;
    stdCriticalSection m_configLock;
    stdCriticalSection m_statusLock;
    stdCriticalSection m_progressLock;
    stdOrderedLock m_curLocationLock{kLockCurLocation};
    stdOrderedLock m_curFileLock{kLockCurFileInfo};
    stdOrderedLock m_curPartLock{kLockCurFilePart};
    stdCriticalSection m_headerLock;
    stdCriticalSection m_threadLock;
    stdCriticalSection m_partMapLock;
    stdCriticalSection m_partFileLock;
    // Every change of a part's state, the free-part search and the chain
    // building; taken before the part-map lock.
    stdCriticalSection m_partsLock;

    // The callbacks.
    Status_callback m_statusCallback = nullptr;
    Waiter_callback m_waiterCallback = nullptr;
    Error_callback m_errorCallback = nullptr;
    Percent_callback m_percentCallback = nullptr;
    AssemblePercent_callback m_assemblePercentCallback = nullptr;
    void *m_unusedCallback = nullptr;
    DialogMesgFunc_callback m_dialogCallback = nullptr;
    ProxyAuth_callback m_proxyAuthCallback = nullptr;
};
