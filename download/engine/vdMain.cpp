#include "vdMain.h"

#include "stdSocket.h"
#include "vdDeployment.h"
#include "vdLog.h"
#include "vdText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <sys/stat.h>
#include <zlib.h>

const char kDefaultInstallDir[] = "\\Merovia";
const char kDefaultSnapshot[] = "/i386/rc1e-respin";
const char kConfigFileName[] = "vdConfig";

namespace
{

const char kSource[] = "vdMain.cpp";

bool isDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Makes dir and its missing parents; dir starts with "X:".
bool makeDirectories(const std::string &dir)
{
    DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t slash = dir.find_last_of('\\');
    if (slash != std::string::npos && slash > 2 && !makeDirectories(dir.substr(0, slash)))
        return false;
    return CreateDirectoryA(dir.c_str(), nullptr) != 0;
}

} // namespace

// The top threads' entries: each runs its body inside RunTopThread.
struct vdTopThreadEntry {
    static int init(void *engine)
    {
        return static_cast<vdMain *>(engine)->RunTopThread(&vdMain::StartInit);
    }
    static int download(void *engine)
    {
        return static_cast<vdMain *>(engine)->RunTopThread(&vdMain::StartDownloadProcess);
    }
    static int assemble(void *engine)
    {
        return static_cast<vdMain *>(engine)->RunTopThread(&vdMain::StartAssembleAndVerifyProcess);
    }
};

namespace
{

} // namespace

vdMain::vdMain() = default;

vdMain::~vdMain()
{
    for (Location &location : m_urls) {
        delete location.socket;
        ftpCloseSocket(location.ftp.control);
    }
    delete m_config;
}

bool vdMain::Init()
{
    m_shutdown = 0;
    m_topThreadWaits = 1;
    m_cancelTopCooperatively = 0;
    m_endThreadOnError = 1;
    CopyField(m_installDir, kDefaultInstallDir);
    vdLog(kSource, kLogDetail, "Init(): install dir is set default value: '%s'", m_installDir);
    CopyField(m_subDir, "\\");
    SetDefaultLocations();
    m_PartSize = kDefaultPartSize;
    m_BlockSize = kDefaultBlockSize;
    m_checkFreeSpace = 1;
    m_configParsed = m_allImagesFlagSet = m_firstImageOnly = m_checksums = 0;
    m_snapshotChosen = AddRPMS = m_forceGzip = m_waitMode = 0;
    m_filesSetByCaller = m_rewriteInfo = m_proxyInUse = m_proxyAuth = 0;
    return true;
}

std::string vdMain::LocalPath(const char *name) const
{
    return std::string(m_installDir) + m_subDir + (name ? name : "");
}

bool vdMain::SetInstallDir(const std::string &dir)
{
    if (dir.empty()) {
        vdLog(kSource, kLogInfo, "SetInstallDir(): using default dir...");
        return true;
    }
    std::string path = dir;
    if (path.back() == '\\')
        path.pop_back();
    if (path.size() < 2 || !isDriveLetter(path[0]) || path[1] != ':') {
        SetMessage("The specified drive is invalid.");
        vdLog(kSource, kLogAlways, "SetInstallDir(): '%s': The specified drive is invalid.",
              dir.c_str());
        return false;
    }
    const std::string root = path.substr(0, 2) + "\\";
    switch (GetDriveTypeA(root.c_str())) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        break;
    default:
        SetMessage("The specified drive is invalid.");
        vdLog(kSource, kLogAlways, "SetInstallDir(): '%s': The specified drive is invalid.",
              dir.c_str());
        return false;
    }
    if (path.size() + 1 > kPathSize) {
        vdLog(kSource, kLogAlways, "SetInstallDir(): '%s' is longer than %u characters",
              dir.c_str(), static_cast<unsigned>(kPathSize - 1));
        return false;
    }
    if (path.size() > 2 && !makeDirectories(path)) {
        vdLog(kSource, kLogAlways, "Can't create dir! (%s, error %lu)", path.c_str(),
              GetLastError());
        return false;
    }
    CopyField(m_installDir, path);
    vdLog(kSource, kLogInfo, "SetInstallDir(): install dir is set to: '%s'", m_installDir);
    return true;
}

const char *vdMain::GetInstallDir() const
{
    return m_installDir;
}

bool vdMain::SetProxy(const std::string &host, unsigned short port, const std::string &user,
                      const std::string &password)
{
    const std::string previousHost = m_proxyHost;
    std::string name = host;
    if (name.compare(0, 7, "http://") == 0)
        name.erase(0, 7);
    if (!name.empty() && name.back() == '/')
        name.pop_back();
    if (!CopyField(m_proxyHost, name)) {
        vdLog(kSource, kLogAlways, "SetProxy(): the proxy's name is longer than %u characters",
              static_cast<unsigned>(kHostSize - 1));
        return false;
    }
    if (m_proxyPort != port || name != previousHost)
        m_proxyAddress[0] = '\0';
    m_proxyPort = port;
    m_proxyInUse = !name.empty();
    if (m_proxyInUse)
        vdLog(kSource, kLogInfo, "proxy server set to '%s', port = %i", m_proxyHost, port);
    m_proxyAuthLine.clear();
    m_proxyAuth = 0;
    if (!user.empty()) {
        m_proxyAuthLine = ProxyAuthorizationLine(user, password);
        m_proxyAuth = 1;
        vdLog(kSource, kLogInfo, "proxy authorization set for user '%s'", user.c_str());
    }
    return true;
}

bool vdMain::SetConfigFileName(const std::string &name)
{
    if (!IsPlainFileName(name) || !CopyField(m_configName, name)) {
        vdLog(kSource, kLogAlways, "configuration file name '%s' refused", name.c_str());
        return false;
    }
    return true;
}

bool vdMain::ParseConfigFile()
{
    // The configuration thread may be waited for here: no lock is held
    // meanwhile, since it takes the configuration lock when it is done.
    if (m_configParsed && m_config) {
        vdLog(kSource, kLogDetail, "PCF(): vdConf inited already!");
        return true;
    }
    const char *name = m_configName[0] ? m_configName : kConfigFileName;
    if (!FileExists(name)) {
        if (m_configName[0]) {
            vdLog(kSource, kLogAlways, "cfg filename %s doesn't exist! aborted.", name);
            return false;
        }
        if (!LoadConfigFile()) {
            vdLog(kSource, kLogAlways, "PCF(): Can't load config file...");
            return false;
        }
        WaitTopThread();
        if (m_status.statusClass != kStatusWorking) {
            vdLog(kSource, kLogAlways, "PCF(): Breaked with some error.");
            return false;
        }
    }
    std::unique_ptr<vdConfig> config(new (std::nothrow) vdConfig);
    if (!config) {
        vdLog(kSource, kLogAlways, "SI(): nomem error on vdConfig mem allocation");
        return false;
    }
    if (!config->Init(m_installDir, name) || !config->IsConfigFileExist()) {
        vdLog(kSource, kLogAlways, "Error initing vdConfig class!");
        return false;
    }
    stdLock guard(m_configLock);
    delete m_config;
    m_config = config.release();
    m_configParsed = 1;
    vdLog(kSource, kLogInfo, "ParseConfigFile() finished with success.");
    return true;
}

bool vdMain::GetLocations(std::vector<Location> *out)
{
    if (!m_config) {
        vdLog(kSource, kLogAlways, "GetLocations(): no configuration read");
        return false;
    }
    std::vector<ConfigLocation> read;
    int selected = 0;
    if (!ReadConfigLocations(*m_config, read, selected))
        return false;
    CleanUpLocationsData();
    m_urls.assign(read.size(), Location{});
    for (size_t i = 0; i < read.size(); ++i) {
        Location &location = m_urls[i];
        location.protocol = read[i].protocol;
        CopyField(location.host, read[i].host);
        CopyField(location.path, read[i].path);
        CopyField(location.description, read[i].description);
    }
    m_selected = selected;
    if (out) {
        out->clear();
        for (const Location &location : m_urls) {
            Location copy;
            copy.protocol = location.protocol;
            std::memcpy(copy.host, location.host, sizeof copy.host);
            std::memcpy(copy.path, location.path, sizeof copy.path);
            std::memcpy(copy.description, location.description, sizeof copy.description);
            out->push_back(copy);
        }
    }
    vdLog(kSource, kLogDetail, "GetLocations() done");
    return true;
}

bool vdMain::SetLocations(const Location *list, int count, int selected)
{
    if (!list || count <= 0)
        return false;
    CleanUpLocationsData();
    m_urls.assign(static_cast<size_t>(count), Location{});
    for (int i = 0; i < count; ++i) {
        Location &location = m_urls[i];
        location.protocol = list[i].protocol;
        std::memcpy(location.host, list[i].host, sizeof location.host);
        std::memcpy(location.path, list[i].path, sizeof location.path);
        std::memcpy(location.address, list[i].address, sizeof location.address);
        std::memcpy(location.description, list[i].description, sizeof location.description);
        location.host[kHostSize - 1] = location.path[kPathSize - 1] = '\0';
        location.address[kAddressSize - 1] = location.description[kDescriptionSize - 1] = '\0';
        vdLog(kSource, kLogDetail, "Protocol added: %d", location.protocol);
        vdLog(kSource, kLogDetail, "Host added: %s", location.host);
        vdLog(kSource, kLogDetail, "Path added: %s", location.path);
        vdLog(kSource, kLogDetail, "Address added: %s", location.address);
        vdLog(kSource, kLogDetail, "Descr added: %s", location.description);
    }
    m_selected = selected >= 0 && selected < count ? selected : 0;
    return true;
}

bool vdMain::AddRPMStoUrls()
{
    AddRPMS = 1;
    return true;
}

bool vdMain::SetForceGzipDecompression()
{
    m_forceGzip = 1;
    return true;
}

bool vdMain::DecompressFile(vdFileInfo *file)
{
    if (!file)
        return false;
    const std::string name = file->name;
    if (!IsPlainFileName(name)) {
        vdLog(kSource, kLogAlways, "Can't open gzfile for read: '%s' is not a plain file name",
              file->name);
        return false;
    }
    if (name.size() < 4 || name.compare(name.size() - 3, 3, ".gz") != 0) {
        vdLog(kSource, kLogDetail, "file's name isn't supposed to be gzipped: %s", file->name);
        return true;
    }
    const std::string packed = LocalPath(file->name);
    const std::string plain = LocalPath(name.substr(0, name.size() - 3).c_str());
    gzFile in = gzopen(packed.c_str(), "rb");
    if (!in) {
        vdLog(kSource, kLogAlways, "Can't open gzfile for read: %s", packed.c_str());
        return false;
    }
    std::FILE *out = std::fopen(plain.c_str(), "wb");
    if (!out) {
        gzclose(in);
        vdLog(kSource, kLogAlways, "Can't open plain file for write!");
        return false;
    }
    std::vector<char> block(kGunzipBlock);
    std::string error;
    for (;;) {
        CheckShutdown();
        int n = gzread(in, block.data(), static_cast<unsigned>(block.size()));
        if (n < 0) {
            int code = 0;
            const char *text = gzerror(in, &code);
            error = code == Z_ERRNO ? std::strerror(errno) : (text ? text : "gzread failed");
            break;
        }
        // zlib passes a file that is not gzip through as it stands.
        if (gzdirect(in)) {
            error = "not in gzip format";
            break;
        }
        if (n == 0)
            break;
        if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            error = std::strerror(errno);
            break;
        }
    }
    if (error.empty()) {
        int code = 0;
        const char *text = gzerror(in, &code);
        if (code != Z_OK && code != Z_STREAM_END)
            error = text ? text : "gzread failed";
    }
    if (std::fclose(out) != 0 && error.empty())
        error = std::strerror(errno);
    gzclose(in);
    if (!error.empty()) {
        vdLog(kSource, kLogAlways, "final error: %s\n", error.c_str());
        std::remove(plain.c_str());
        return false;
    }
    vdLog(kSource, kLogInfo, "file %s decompressed", file->name);
    return true;
}

void vdMain::MarkInformationError(vdFileInfo &file, const char *why)
{
    file.status = kFileInfoError;
    file.skipped = 1;
    vdLog(kSource, kLogAlways, "file '%s%s' has an information error: %s", file.directory,
          file.name, why);
    SetStatusMessage(kStatusServerError, 26);
}

bool vdMain::FileFromConfig(const ConfigFile &entry, vdFileInfo &file)
{
    file = vdFileInfo{};
    // Names that do not fit are shown cut in the error only; nothing is made of them.
    std::strncpy(file.directory, entry.directory.c_str(), sizeof file.directory - 1);
    std::strncpy(file.name, entry.name.c_str(), sizeof file.name - 1);
    file.image = entry.image;
    for (const ConfigSubImage &sub : entry.subImages)
        file.subImages.push_back(SubImage{sub.name, sub.offset, sub.size});
    CopyField(file.checksum, entry.checksum);
    if (CopyField(file.checksumFile, entry.checksumFile))
        file.hasChecksumFile = file.checksumFile[0] != '\0';
    if (entry.infoError) {
        MarkInformationError(file, entry.error.c_str());
        return false;
    }
    return true;
}

bool vdMain::GetLocalFilesInfo()
{
    if (!m_config && !ParseConfigFile())
        return false;
    GetLatestSnapshotPath();
    if (!m_snapshotPath[0])
        CopyField(m_snapshotPath, kDefaultSnapshot);
    std::vector<ConfigFile> entries;
    if (!ReadConfigFiles(*m_config, m_snapshotPath, entries))
        return false;
    if (!m_filesSetByCaller) {
        m_files.assign(entries.size(), vdFileInfo{});
        for (size_t i = 0; i < entries.size(); ++i)
            FileFromConfig(entries[i], m_files[i]);
    } else {
        for (vdFileInfo &file : m_files) {
            for (const ConfigFile &entry : entries) {
                if (entry.directory != file.directory || entry.name != file.name)
                    continue;
                vdLog(kSource, kLogDetail, "adding info from cfg for the %s fi", file.name);
                vdFileInfo fromConfig;
                const bool usable = FileFromConfig(entry, fromConfig);
                file.image = fromConfig.image;
                file.subImages = fromConfig.subImages;
                std::memcpy(file.checksum, fromConfig.checksum, sizeof file.checksum);
                std::memcpy(file.checksumFile, fromConfig.checksumFile, sizeof file.checksumFile);
                file.hasChecksumFile = fromConfig.hasChecksumFile;
                if (!usable) {
                    file.status = kFileInfoError;
                    file.skipped = 1;
                }
            }
        }
    }
    m_imagesCount = 0;
    for (const vdFileInfo &file : m_files)
        if (file.image)
            ++m_imagesCount;
    ApplyImagesChoice();
    return true;
}

bool vdMain::SetLocalFilesInfo(const std::vector<std::string> &files)
{
    std::vector<vdFileInfo> list(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        vdFileInfo &file = list[i];
        std::string directory, name;
        SplitServerPath(files[i], directory, name);
        std::strncpy(file.directory, directory.c_str(), sizeof file.directory - 1);
        std::strncpy(file.name, name.c_str(), sizeof file.name - 1);
        if (directory.size() >= kPathSize || name.size() >= kPathSize) {
            MarkInformationError(file, "its path is too long");
            continue;
        }
        if (!IsPlainFileName(name)) {
            MarkInformationError(file, "its name is not a plain file name");
            continue;
        }
        file.image = name.find("merovia.img") != std::string::npos;
        int64_t size = LocalFileSize(file.name);
        file.localSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    }
    m_files.swap(list);
    m_filesSetByCaller = 1;
    return true;
}

bool vdMain::GetLatestSnapshotPath()
{
    if (m_snapshotChosen || !m_config)
        return true;
    std::vector<ConfigSnapshot> snapshots;
    if (!ReadConfigSnapshots(*m_config, snapshots) || snapshots.empty())
        return false;
    CopyField(m_snapshotPath, snapshots.back().path);
    return true;
}

bool vdMain::GetSnapshotsList(std::vector<std::string> *names,
                              std::vector<std::string> *descriptions)
{
    if (!m_config && !ParseConfigFile())
        return false;
    std::vector<ConfigSnapshot> snapshots;
    if (!ReadConfigSnapshots(*m_config, snapshots))
        return false;
    for (const ConfigSnapshot &snapshot : snapshots) {
        if (names)
            names->push_back(snapshot.path);
        if (descriptions)
            descriptions->push_back(snapshot.description);
    }
    return true;
}

bool vdMain::SetSnapshotPath(const char *path)
{
    if (!m_configParsed || !path)
        return false;
    if (!CopyField(m_snapshotPath, path)) {
        vdLog(kSource, kLogAlways, "SetSnapshotPath(): '%s' is too long", path);
        return false;
    }
    m_snapshotChosen = 1;
    return true;
}

int vdMain::GetImagesCount(std::vector<std::string> *names)
{
    if (!GetLocalFilesInfo())
        return 0;
    for (const vdFileInfo &file : m_files)
        if (file.image && names)
            names->push_back(file.name);
    return m_imagesCount;
}

bool vdMain::SetAllImagesFlag(bool all)
{
    if (m_allImagesFlagSet) {
        vdLog(kSource, kLogAlways, "DownloadAllImages flag already set!");
        return false;
    }
    m_allImagesFlagSet = 1;
    SetImagesChoice(!all);
    return true;
}

void vdMain::SetImagesChoice(bool firstOnly)
{
    m_firstImageOnly = firstOnly;
    ApplyImagesChoice();
}

void vdMain::ApplyImagesChoice()
{
    if (!m_allImagesFlagSet)
        return;
    bool first = true;
    for (vdFileInfo &file : m_files) {
        if (!file.image)
            continue;
        if (first || !m_firstImageOnly) {
            if (file.status != kFileInfoError)
                file.skipped = 0;
            vdLog(kSource, kLogInfo, "image %s included", file.name);
        } else {
            file.skipped = 1;
            file.checksumFile[0] = '\0';
            file.hasChecksumFile = 0;
            vdLog(kSource, kLogInfo, "image %s excluded", file.name);
        }
        first = false;
    }
}

bool vdMain::FindSecondImageFileNameInStatusMesg()
{
    int images = 0;
    for (const vdFileInfo &file : m_files)
        if (file.image && ++images == 2)
            return file.name[0] && std::strstr(m_status.text, file.name) != nullptr;
    return false;
}

bool vdMain::IsLaterImage(const vdFileInfo *file) const
{
    if (!file || !file->image)
        return false;
    for (const vdFileInfo &other : m_files)
        if (other.image)
            return &other != file;
    return false;
}

void vdMain::SetMessage(const char *text)
{
    std::strncpy(m_status.text, text ? text : "", sizeof m_status.text - 1);
    m_status.text[sizeof m_status.text - 1] = '\0';
}

bool vdMain::StartTopThread(int (*body)(void *), const char *notInited, const char *notRunning,
                            const char *spawned)
{
    stdLock guard(m_threadLock);
    if (m_topThread) {
        vdLog(kSource, kLogAlways, "a top thread runs already (id = %lu)", m_topThread->id());
        return false;
    }
    stdThread *thread = new (std::nothrow) stdThread(body, this);
    if (!thread || thread->state() != stdThread::STATE_INITED) {
        vdLog(kSource, kLogAlways, "%s", notInited);
        delete thread;
        return false;
    }
    m_topThread = thread;
    m_shutdown = 0;
    m_errorReported = 0;
    thread->start();
    if (thread->state() == stdThread::STATE_INITED) {
        vdLog(kSource, kLogAlways, "%s", notRunning);
        m_topThread = nullptr;
        delete thread;
        return false;
    }
    vdLog(kSource, kLogInfo, spawned, static_cast<unsigned>(thread->id()));
    return true;
}

bool vdMain::LoadConfigFile()
{
    return StartTopThread(vdTopThreadEntry::init, "StartInit() thread wasn't inited!",
                          "Warning! Poss. can't spawn the SI() thread!",
                          "StartInit() thread spawned (id = %u).");
}

bool vdMain::BeginDownload()
{
    return StartTopThread(vdTopThreadEntry::download, "thread wasn't inited!",
                          "Warning! Poss. can't spawn the SDP() thread!",
                          "StartDownloadProcess() thread spawned (id = %u).");
}

bool vdMain::BeginAssembling()
{
    return StartTopThread(vdTopThreadEntry::assemble, "thread wasn't inited!",
                          "Warning! Poss. can't spawn the SAP() thread!",
                          "StartAssembleProcess() thread spawned (id = %u).");
}

bool vdMain::WaitTopThread()
{
    stdThread *thread = m_topThread;
    if (!thread)
        return false;
    WaitForSingleObject(thread->handle(), INFINITE);
    stdLock guard(m_threadLock);
    if (m_topThread == thread) {
        m_topThread = nullptr;
        delete thread;
    }
    return true;
}

void vdMain::CheckShutdown()
{
    stdThread *self = stdThread::self();
    if (!self)
        return;
    if (self != m_topThread) {
        stdThread::TestSelfCancel();
        return;
    }
    stdThread::PausePoint();
    if (!m_shutdown)
        return;
    {
        // Passes the main lock, so the shutdown has saved its state first;
        // the thread ends after letting go of it.
        stdLock main(m_mainLock);
        vdLog(kSource, kLogInfo,
              "topThread detected that shutdown process is finished successfully.");
    }
    SetStatus(83, 0);
    vdLog(kSource, kLogInfo, "topThread finishing its job...");
    stdThread::exit(0);
}

bool vdMain::Shutdown()
{
    HANDLE top = nullptr;
    bool waits = false;
    {
        stdLock main(m_mainLock);
        stdLock threads(m_threadLock);
        m_shutdown = 1;
        vdLog(kSource, kLogInfo, "\n\tShutdown process initiated!\n\n");
        vdLog(kSource, kLogInfo, "shutdown(): killing all threads with 10 secs timeout...");
    }
    // The transfer threads end at their wait points; their cancel handlers
    // need the engine's locks, so none is held meanwhile.
    KillAllThreads();
    {
        stdLock main(m_mainLock);
        stdLock threads(m_threadLock);
        for (FilePart &part : m_file_parts) {
            if (part.Thread && part.Thread != stdThread::self()) {
                vdLog(kSource, kLogInfo, "shutdown(): killing thread on file %s, id = %lu",
                      part.Name, part.Thread->id());
                stdThread::kill(part.Thread);
            }
            if (part.hFile) {
                vdLog(kSource, kLogInfo, "shutdown(): cleaning file handler for %s", part.Name);
                std::fclose(part.hFile);
                part.hFile = nullptr;
            }
        }
        for (vdFileInfo &file : m_files)
            if (file.stream) {
                vdLog(kSource, kLogInfo, "shutdown(): cleaning _file handler for %s", file.name);
                std::fclose(file.stream);
                file.stream = nullptr;
            }
        if (m_TmpMainFile) {
            std::fclose(m_TmpMainFile);
            m_TmpMainFile = nullptr;
        }
        if (m_PartFile) {
            std::fclose(m_PartFile);
            m_PartFile = nullptr;
        }
        vdLog(kSource, kLogInfo, "shutdown(): all threads killed, saving internal info...");
        if (CurFileInfo && !m_file_parts.empty())
            WriteFullPartMap(CurFileInfo);
        WriteLocationStats();
        if (!m_topThread) {
            vdLog(kSource, kLogInfo, "shutdown(): top thread already done");
        } else if (m_topThread != stdThread::self()) {
            // Either way the top thread ends at its next shutdown check, which
            // reports the stop (event 83): a cancel request would end it
            // before it could.
            waits = m_topThreadWaits != 0;
            DuplicateHandle(GetCurrentProcess(), m_topThread->handle(), GetCurrentProcess(), &top,
                            SYNCHRONIZE, FALSE, 0);
        }
    }
    // The top thread ends at its next shutdown check, which takes the main
    // lock: it is let go first.  An engine thread waiting here still ends
    // when it is itself cancelled.
    if (top) {
        vdLog(kSource, kLogInfo,
              waits ? "shutdown(): Shutting down top thread..."
                    : "shutdown(): Cancelling top thread...");
        while (WaitForSingleObject(top, 20) == WAIT_TIMEOUT)
            if (stdThread::self() && stdThread::self()->wrapped())
                stdThread::TestSelfCancel();
        CloseHandle(top);
    }
    vdLog(kSource, kLogInfo, "shutdown(): Shutdown process finished!");
    m_shutdown = 0;
    return true;
}

bool vdMain::Pause()
{
    stdLock guard(m_threadLock);
    bool parts = false;
    for (FilePart &part : m_file_parts)
        if (part.Thread) {
            part.Thread->pause();
            parts = true;
        }
    if (!parts)
        for (Location &location : m_urls)
            if (location.Thread)
                location.Thread->pause();
    if (m_topThread)
        m_topThread->pause();
    return true;
}

bool vdMain::Resume()
{
    stdLock guard(m_threadLock);
    for (FilePart &part : m_file_parts)
        if (part.Thread)
            part.Thread->unpause();
    for (Location &location : m_urls)
        if (location.Thread)
            location.Thread->unpause();
    if (m_topThread)
        m_topThread->unpause();
    return true;
}

void vdMain::SetDefaultLocations()
{
    CleanUpLocationsData();
    m_urls.clear();
    const char *user = std::getenv("VANTOR_CONFIG_URL");
    if (user && *user) {
        std::string text;
        for (const char *p = user; *p; ++p)
            if (*p != '"')
                text += *p;
        vdUrlParts parts = SplitConfigUrl(text);
        Location location;
        location.protocol = parts.protocol ? parts.protocol : kProtoHttp;
        if (!CopyField(location.host, parts.host) || !CopyField(location.path, parts.path))
            vdLog(kSource, kLogAlways, "VANTOR_CONFIG_URL '%s' is too long", text.c_str());
        CopyField(location.description, "User-specified url");
        m_urls.push_back(location);
        return;
    }
    for (const char *host : kConfigHosts) {
        Location location;
        location.protocol = kProtoHttp;
        CopyField(location.host, host);
        CopyField(location.path, kConfigServerPath);
        CopyField(location.description, host);
        m_urls.push_back(location);
    }
}

void vdMain::CleanUpFileDataInLocationsArray()
{
    for (Location &location : m_urls) {
        location.Busy = location.Succeeded = location.Killed = 0;
        location.Thread = nullptr;
        location.CurFile = nullptr;
        location.CurPart = nullptr;
    }
}

void vdMain::CleanUpLocationsData()
{
    for (Location &location : m_urls) {
        delete location.socket;
        location.socket = nullptr;
        ftpCloseSocket(location.ftp.control);
    }
}

int64_t vdMain::LocalFileSize(const char *name)
{
    struct _stati64 info;
    if (_stati64(LocalPath(name).c_str(), &info) != 0)
        return -1;
    return info.st_size;
}

bool vdMain::FileExists(const char *name)
{
    return GetFileAttributesA(LocalPath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool vdMain::PathIsWritable(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool vdMain::TruncateFileToSize(const char *path, uint32_t size)
{
    int fd = _open(path, _O_BINARY | _O_RDWR);
    if (fd < 0)
        return false;
    bool ok = _chsize_s(fd, size) == 0;
    return _close(fd) == 0 && ok;
}

bool vdMain::CreateFileWithSize(const char *name, uint32_t size, bool counting)
{
    if (!name || !IsPlainFileName(name)) {
        vdLog(kSource, kLogAlways, "Can't _open() file! ('%s' is not a plain file name)",
              name ? name : "");
        return false;
    }
    if (counting)
        SetStatus(29, 0);
    const std::string path = LocalPath(name);
    int fd = _open(path.c_str(), _O_BINARY | _O_RDWR | _O_CREAT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        int code = errno;
        vdLog(kSource, kLogAlways, "Can't _open() file! (%s: %s)", path.c_str(),
              std::strerror(code));
        SetStatus(code == ENOSPC ? 37 : 31, 0);
        return false;
    }
    int64_t current = _filelengthi64(fd);
    if (current < 0)
        current = 0;
    const int64_t start = current;
    int failure = 0;
    const char *failed = nullptr;
    while (current != size && !failure) {
        int64_t next = current < size ? std::min<int64_t>(current + kAllocationStep, size) : size;
        if (_chsize_s(fd, next) != 0) {
            failure = errno;
            failed = "Can't chsize() file!";
            break;
        }
        current = next;
        if (current != size) {
            // A short pause between steps, so other threads get the disk.
            CheckShutdown();
            stdThread::yield();
        }
    }
    if (!failure && _commit(fd) != 0) {
        failure = errno;
        failed = "Can't _commit() file!";
    }
    if (_close(fd) != 0 && !failure) {
        failure = errno;
        failed = "Can't _close() file!";
    }
    if (failure) {
        vdLog(kSource, kLogAlways, "%s (%s: %s)", failed, path.c_str(), std::strerror(failure));
        SetStatus(failure == ENOSPC ? 37 : 31, 0);
        return false;
    }
    if (counting) {
        if (current > start)
            m_allocatedBytes += static_cast<uint64_t>(current - start);
        SetStatus(30, 0);
    }
    vdLog(kSource, kLogDetail, "File %s created with size %u", path.c_str(), size);
    return true;
}

bool vdMain::CreateFileOfRecord(vdFileInfo *file, bool counting)
{
    return file && CreateFileWithSize(file->name, file->remoteSize, counting);
}

void vdMain::SetStatusCallback(Status_callback callback)
{
    m_statusCallback = callback;
}

void vdMain::SetWaiterCallback(Waiter_callback callback)
{
    m_waiterCallback = callback;
}

void vdMain::SetErrorCallback(Error_callback callback)
{
    m_errorCallback = callback;
}

void vdMain::SetWaitMode(int waitMode)
{
    m_waitMode = waitMode != 0;
}

void vdMain::SetPercentCallback(Percent_callback callback)
{
    m_percentCallback = callback;
}

void vdMain::SetAssemblePercentCallback(AssemblePercent_callback callback)
{
    m_assemblePercentCallback = callback;
}

void vdMain::SetUnusedCallback(void *callback)
{
    m_unusedCallback = callback;
}

void vdMain::SetDialogMesgFuncCallback(DialogMesgFunc_callback callback)
{
    m_dialogCallback = callback;
}

void vdMain::SetProxyAuthCallback(ProxyAuth_callback callback)
{
    m_proxyAuthCallback = callback;
}
