// The state files of the download folder: reading and writing them for the
// engine's records.  Their texts are vdStateFiles'.
#include "vdMain.h"

#include "vdLog.h"
#include "vdStateFiles.h"
#include "vdText.h"

#include <cstdio>
#include <cstring>

namespace
{

const char kSource[] = "vdStateIO.cpp";

bool readWhole(const std::string &path, std::string &text)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

std::string vdMain::PartMapPath(const vdFileInfo *file) const
{
    return LocalPath((std::string(".") + file->name + ".map").c_str());
}

bool vdMain::WriteStateFile(const std::string &path, const std::string &text, const char *failText)
{
    stdThread::PermitCancel(false);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    stdThread::PermitCancel(true);
    if (!ok) {
        vdLog(kSource, kLogAlways, failText, path.c_str());
        SetStatus(16, 0);
    }
    return ok;
}

bool vdMain::WriteStateFileWhole(const std::string &path, const std::string &text,
                                 const char *failText)
{
    // Written beside and moved over the old one, so that a process killed
    // meanwhile leaves the old text or the new one, never a part of it.
    const std::string fresh = path + ".new";
    stdThread::PermitCancel(false);
    std::FILE *f = std::fopen(fresh.c_str(), "wbc");
    bool ok = f != nullptr;
    if (ok) {
        ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        ok = ok && MoveFileExA(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        if (!ok)
            std::remove(fresh.c_str());
    }
    stdThread::PermitCancel(true);
    if (!ok) {
        vdLog(kSource, kLogAlways, failText, path.c_str());
        SetStatus(16, 0);
    }
    return ok;
}

bool vdMain::ReadFilesInfo()
{
    const std::string path = LocalPath(".info");
    std::string text;
    if (!readWhole(path, text)) {
        vdLog(kSource, kLogInfo, "RFsI(): file .info doesn't exist, skip reading!");
        return false;
    }
    InfoFile info;
    std::string why;
    if (!ParseInfoFile(text, info, why)) {
        vdLog(kSource, kLogAlways, "RFsI(): .info is damaged (%s): it is written afresh",
              why.c_str());
        m_rewriteInfo = 1;
        return false;
    }
    if (info.locationCount > 0)
        m_rememberedLocations = info.locationCount;
    if (!m_snapshotChosen)
        CopyField(m_snapshotPath, info.hasSnapshot ? info.snapshot : "/i386/snapshot09182000");
    const bool build = m_files.empty();
    size_t found = 0;
    for (const InfoFileLine &line : info.files) {
        if (build) {
            vdFileInfo file;
            CopyField(file.directory, line.directory);
            CopyField(file.name, line.name);
            file.remoteSize = line.remoteSize;
            file.remoteTime = line.remoteTime;
            m_files.push_back(file);
            ++found;
            continue;
        }
        for (vdFileInfo &file : m_files) {
            if (line.directory != file.directory || line.name != file.name)
                continue;
            file.remoteSize = line.remoteSize;
            file.remoteTime = line.remoteTime;
            vdLog(kSource, kLogDetail, "RFsI(): info for '%s'/'%s' updated", file.directory,
                  file.name);
            ++found;
            break;
        }
    }
    if ((build || found == m_files.size()) && FileExists(".ok")) {
        vdLog(kSource, kLogInfo, "RFsI(): .ok file detected! Finishing process...");
        SetStatus(84, 0);
        stdThread::exit(0);
    }
    return true;
}

bool vdMain::WriteFilesInfo()
{
    if (FileExists(".info") && !m_rewriteInfo)
        return true;
    InfoFile info;
    info.locationCount =
        m_rememberedLocations > 0 ? m_rememberedLocations : static_cast<int>(m_urls.size());
    info.snapshot = m_snapshotPath;
    for (const vdFileInfo &file : m_files)
        info.files.push_back(InfoFileLine{file.directory, file.name, file.remoteSize,
                                          static_cast<uint32_t>(file.remoteTime)});
    stdLock guard(m_partMapLock);
    if (!WriteStateFile(LocalPath(".info"), FormatInfoFile(info), "WFsI(): Can't open .info file!"))
        return false;
    m_rewriteInfo = 0;
    return true;
}

bool vdMain::WriteFinishedMarker()
{
    return WriteStateFile(LocalPath(".ok"), "", "Can't open file for writing: '%s'");
}

bool vdMain::ReadPartMap(vdFileInfo *file)
{
    if (!file)
        return false;
    stdLock parts(m_partsLock);
    stdLock guard(m_partMapLock);
    std::string text;
    if (!readWhole(PartMapPath(file), text))
        return false;
    std::vector<PartMapLine> lines;
    std::string why;
    bool ok = ParsePartMap(text, lines, why);
    if (ok && lines.size() != m_file_parts.size()) {
        why = "it lists " + std::to_string(lines.size()) + " parts, not " +
              std::to_string(m_file_parts.size());
        ok = false;
    }
    for (size_t i = 0; ok && i < lines.size(); ++i) {
        const FilePart &part = m_file_parts[i];
        if (lines[i].rangeBegin != part.RangeBegin) {
            why = "part " + std::to_string(i) + " is not at its offset";
            ok = false;
        } else if (lines[i].storedSize > part.SizeOfPart || lines[i].sizeLoaded > part.SizeOfPart) {
            why = "part " + std::to_string(i) + " stores more than its size";
            ok = false;
        }
    }
    if (!ok) {
        vdLog(kSource, kLogAlways, "part map of %s is damaged (%s): it is written afresh",
              file->name, why.c_str());
        for (FilePart &part : m_file_parts) {
            part.Done = 0;
            part.StoredSize = part.SizeLoaded = 0;
            part.Size = part.SizeOfPart;
        }
        WritePartMap(file);
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        FilePart &part = m_file_parts[i];
        if (lines[i].done) {
            part.Done = 1;
            part.StoredSize = part.SizeOfPart;
            part.SizeLoaded = 0;
            part.Size = 0;
        } else {
            part.Done = 0;
            part.StoredSize = lines[i].storedSize;
            part.SizeLoaded = lines[i].sizeLoaded;
            part.Size = part.SizeOfPart - part.StoredSize;
            if (part.StoredSize == 0)
                part.Size = part.SizeOfPart;
        }
    }
    SetTotalFromParts();
    return true;
}

bool vdMain::WritePartMap(vdFileInfo *file)
{
    if (!file)
        return false;
    if (m_repairPass)
        return true;
    std::vector<PartMapLine> lines;
    {
        stdLock parts(m_partsLock);
        for (const FilePart &part : m_file_parts) {
            PartMapLine line{part.RangeBegin, part.Size, part.StoredSize, part.SizeLoaded,
                             part.Done};
            if (part.InProgress && !part.Done) {
                // A part still being fetched is written as not done with its
                // size; one whose bytes are all stored already as done.
                line.size = part.SizeOfPart;
                line.done = 0;
                if (part.StoredSize == part.SizeOfPart && part.SizeOfPart != 0)
                    line = PartMapLine{part.RangeBegin, 0, part.SizeOfPart, 0, 1};
            }
            lines.push_back(line);
        }
    }
    stdLock guard(m_partMapLock);
    return WriteStateFileWhole(PartMapPath(file), FormatPartMap(lines),
                               "WFMI(): Can't open file for writing: '%s'");
}

bool vdMain::UpdateChangedParts(vdFileInfo *file)
{
    bool ok = WritePartMap(file);
    stdLock parts(m_partsLock);
    for (FilePart &part : m_file_parts)
        part.Touched = 0;
    return ok;
}

bool vdMain::WriteFullPartMap(vdFileInfo *file)
{
    return WritePartMap(file);
}

bool vdMain::WritePartMapByChecksums(vdFileInfo *file, const std::vector<bool> &failed)
{
    if (!file)
        return false;
    std::vector<PartMapLine> lines;
    for (size_t i = 0; i < file->partChecksums.size(); ++i) {
        const PartChecksum &sum = file->partChecksums[i];
        const bool bad = i < failed.size() && failed[i];
        lines.push_back(
            PartMapLine{sum.offset, bad ? sum.size : 0, bad ? 0 : sum.size, 0, bad ? 0u : 1u});
    }
    stdLock guard(m_partMapLock);
    return WriteStateFile(PartMapPath(file), FormatCheckedPartMap(lines),
                          "WMFBC(): Can't open file for writing: '%s'");
}

bool vdMain::RemovePartMap(vdFileInfo *file)
{
    if (!file)
        return false;
    stdLock guard(m_partMapLock);
    return std::remove(PartMapPath(file).c_str()) == 0;
}

bool vdMain::ReadLocationStats()
{
    std::string text;
    if (!readWhole(LocalPath(".stats"), text))
        return false;
    for (const StatsLine &line : ParseStats(text))
        for (Location &location : m_urls)
            if (line.host == location.host && line.path == location.path)
                location.IntegralRate = line.meanRate;
    return true;
}

bool vdMain::WriteLocationStats()
{
    std::vector<StatsLine> lines;
    for (const Location &location : m_urls)
        lines.push_back(StatsLine{location.host, location.path, location.IntegralRate});
    stdLock guard(m_partMapLock);
    return WriteStateFile(LocalPath(".stats"), FormatStats(lines),
                          "Can't open file for writing: '%s'");
}

bool vdMain::LoadMD5Sums()
{
    SetStatus(56, 0);
    // The checksum files are not in the file list: their sizes and dates
    // are asked for first, as the list's were.
    std::vector<vdFileInfo> wanted;
    if (!FileExists("md5sums")) {
        wanted.emplace_back();
        CopyField(wanted.back().name, "md5sums");
    }
    for (const vdFileInfo &file : m_files)
        if (file.hasChecksumFile && !file.skipped && file.status != kFileInfoError &&
            !FileExists(file.checksumFile)) {
            wanted.emplace_back();
            std::memcpy(wanted.back().directory, file.directory, sizeof file.directory);
            std::memcpy(wanted.back().name, file.checksumFile, sizeof file.checksumFile);
        }
    if (!wanted.empty()) {
        m_files.swap(wanted);
        vdFileInfo *current = CurFileInfo;
        CurFileInfo = nullptr;
        struct Restore {
            std::vector<vdFileInfo> &a, &b;
            vdFileInfo *&current, *kept;
            ~Restore()
            {
                a.swap(b);
                current = kept;
            }
        } restore{m_files, wanted, CurFileInfo, current};
        CleanUpFileDataInLocationsArray();
        if (RunSimultaneousLogic(true))
            for (vdFileInfo &file : m_files)
                if (file.remoteSize > 0)
                    RetrieveFile(&file);
    }
    const bool present = FileExists("md5sums");
    if (!present) {
        // The question: an answer to go on clears the checksum flag.
        SetStatus(57, 0);
        m_checksums = 0;
        return false;
    }
    unsigned checksumFiles = 0;
    for (vdFileInfo &file : m_files) {
        if (!file.hasChecksumFile || file.skipped || file.status == kFileInfoError)
            continue;
        ++checksumFiles;
        if (!FileExists(file.checksumFile)) {
            vdLog(kSource, kLogAlways, "checksum file %s of %s could not be fetched",
                  file.checksumFile, file.name);
            file.hasChecksumFile = 0;
        }
    }
    m_readOtherChecksumFiles = checksumFiles > 1;
    SetStatus(64, 0);
    return true;
}

bool vdMain::ReadMD5Sums()
{
    std::string text;
    if (!readWhole(LocalPath("md5sums"), text)) {
        vdLog(kSource, kLogAlways, "Can't read %s", LocalPath("md5sums").c_str());
        SetStatus(16, 0);
        return false;
    }
    const std::vector<Md5SumLine> sums = ParseMd5Sums(text);
    if (sums.empty()) {
        SetStatus(58, 0);
        m_checksums = 0;
        return false;
    }
    for (const Md5SumLine &sum : sums)
        for (vdFileInfo &file : m_files)
            if (sum.name == file.name) {
                CopyField(file.checksum, sum.md5);
                vdLog(kSource, kLogDetail, "RMD5S(): Writing checksum for file %s: %s", file.name,
                      file.checksum);
            }
    m_checksums = 1;
    bool ok = true;
    for (vdFileInfo &file : m_files)
        if (file.hasChecksumFile && !file.skipped && file.status != kFileInfoError)
            ok = ReadCRCFileInfo(&file) && ok;
    return ok;
}

bool vdMain::ReadCRCFileInfo(vdFileInfo *file)
{
    if (!file)
        return false;
    std::string text;
    std::vector<PartSumLine> lines;
    std::string why = "it cannot be read";
    if (!readWhole(LocalPath(file->checksumFile), text) || !ParseChecksumFile(text, lines, why)) {
        vdLog(kSource, kLogAlways, "checksum file %s: %s", file->checksumFile, why.c_str());
        SetStatus(16, 0);
        return false;
    }
    file->partChecksums.clear();
    for (const PartSumLine &line : lines)
        file->partChecksums.push_back(PartChecksum{line.offset, line.size, line.md5});
    return true;
}

bool vdMain::FileIsComplete(vdFileInfo *file)
{
    if (!file || !FileExists(file->name) ||
        LocalFileSize(file->name) != static_cast<int64_t>(file->remoteSize))
        return false;
    // The file has its full size before any byte arrives: a part map that
    // lists an unfinished part, or a part file left, says it is not done.
    std::string text;
    std::vector<PartMapLine> lines;
    std::string why;
    if (readWhole(PartMapPath(file), text)) {
        if (!ParsePartMap(text, lines, why))
            return false;
        for (const PartMapLine &line : lines)
            if (!line.done)
                return false;
    }
    for (int k = 0; k < 3; ++k)
        if (FileExists((std::string(file->name) + "_." + std::to_string(k)).c_str()))
            return false;
    return true;
}

bool vdMain::ResetFile(vdFileInfo *file)
{
    if (!file)
        return false;
    if (FileExists(file->name))
        WriteStateFile(LocalPath(file->name), "", "Can't open file for writing: '%s'");
    RemovePartMap(file);
    std::remove(LocalPath((std::string(".") + file->name + "_ok").c_str()).c_str());
    return true;
}
