// After the bytes are on disk: joining part files into their file, checking
// single parts against their MD5 sums, fetching again and patching in the
// parts that fail, and cutting the sub-images out of a CD image.  Runs on
// the engine's top threads.
#include "vdMain.h"

#include "md5.h"
#include "vdLog.h"
#include "vdText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace
{

const char kSource[] = "vdAssemble.cpp";
// Bytes moved per pass of the CopyBlocks() loop. It is also how often a copy looks for a cancel
// request and reports progress.
const uint32_t kCopyBlock = 102400;
// CopyBlocks' result for "no memory" (engine event 0).
const int kNoMemory = 0x100;

// The public steps below return false when this fails, before they touch a file, so a false from
// them can mean an unsuitable calling thread and not only bad data.
bool hasCaller()
{
    stdThread *self = stdThread::self();
    return self && self->wrapped();
}

// Parts are numbered from 0: part 3 of "disk.img" is "disk.img_.3". The loops that walk the parts
// count up and stop at the first name that does not exist, so a gap in the numbers hides whatever
// follows it.
std::string partFileName(const char *name, int index)
{
    return std::string(name) + "_." + std::to_string(index);
}

// The per-part entry of a part; a text that is no MD5 counts as none.
const PartChecksum *entryOf(const vdFileInfo *file, uint32_t offset)
{
    for (const PartChecksum &sum : file->partChecksums)
        if (sum.offset == offset && IsMd5Text(sum.md5))
            return &sum;
    return nullptr;
}

// Tells "this file has no usable part sums" apart from "this one part has none". The verifiers
// accept both cases, but log just the first.
bool usablePerPart(const vdFileInfo *file)
{
    for (const PartChecksum &sum : file->partChecksums)
        if (IsMd5Text(sum.md5))
            return true;
    return false;
}

} // namespace

// Adds to the running count and reports it as a whole percentage. The caller sets m_assembleTotal
// and zeroes m_assembleDone first; a zero total suppresses the report, which also avoids dividing
// by zero. The result is capped at 100 because skipped parts are counted at full part size, even a
// short last one: with 2500 bytes in parts of 1000, three skipped parts plus more would pass the
// total.
void vdMain::AssembleProgress(uint64_t bytes)
{
    m_assembleDone += bytes;
    if (m_assemblePercentCallback && m_assembleTotal)
        m_assemblePercentCallback(
            static_cast<int>(std::min<uint64_t>(100, m_assembleDone * 100 / m_assembleTotal)));
}

// Copies from one file into another and returns 0 when done, -1 when cancelled, kNoMemory, or an
// error number: 28 open, 33 seek or read, 34 write, 35 flush or close. A size of 0 means "until
// the input ends"; otherwise exactly that many bytes must be there. A limit of 0 means no cap on
// what is written. toOffset counts only with the mode "r+bc"; the other modes append or start
// afresh.
int vdMain::CopyBlocks(const char *prefix, const std::string &from, uint32_t fromOffset,
                       uint32_t size, uint32_t limit, const std::string &to, const char *toMode,
                       uint32_t toOffset)
{
    stdThread *self = stdThread::self();
    // Cancelling is held off while the streams and the buffer are open, so that the thread cannot
    // end without closing them. The loop polls for a request instead. Each way out has to permit
    // cancelling again.
    stdThread::PermitCancel(false);
    std::FILE *in = std::fopen(from.c_str(), "rb");
    if (!in) {
        stdThread::PermitCancel(true);
        vdLog(kSource, kLogAlways, "%s Can't open file %s", prefix, from.c_str());
        return 28;
    }
    if (fromOffset && std::fseek(in, static_cast<long>(fromOffset), SEEK_SET) != 0) {
        std::fclose(in);
        stdThread::PermitCancel(true);
        vdLog(kSource, kLogAlways, "%s Error fseeking %s file!", prefix, from.c_str());
        return 33;
    }
    // The output is opened after the input has been opened and positioned, so a missing input does
    // not create or truncate the output.
    std::FILE *out = std::fopen(to.c_str(), toMode);
    if (!out || (std::strcmp(toMode, "r+bc") == 0 &&
                 std::fseek(out, static_cast<long>(toOffset), SEEK_SET) != 0)) {
        if (out)
            std::fclose(out);
        std::fclose(in);
        stdThread::PermitCancel(true);
        vdLog(kSource, kLogAlways, "%s Can't open file %s", prefix, to.c_str());
        return 28;
    }
    // The members hold the open streams for the length of the copy and go back to null once both
    // are closed, so they do not keep pointing at closed files.
    m_TmpMainFile = out;
    m_PartFile = in;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBlock]);
    // No memory is event 0, which is also "done": it travels as kNoMemory.
    int event = buffer ? 0 : kNoMemory;
    uint64_t copied = 0;
    while (!event) {
        // Checked between blocks, so a cancel leaves whole blocks behind and still passes through
        // the closing code below. A thread without a stdThread object is not polled.
        if (self && self->CancelRequested()) {
            vdLog(kSource, kLogInfo, "%s Cancel requested, make some cleaning...", prefix);
            event = -1;
            break;
        }
        // With a size of 250000 the requests are 102400, 102400 and 45200; the next one comes out
        // as 0 and ends the loop. Without a size each request is a full block and the end of the
        // input stops the loop.
        uint32_t want = kCopyBlock;
        if (size)
            want = static_cast<uint32_t>(std::min<uint64_t>(want, size - copied));
        if (want == 0)
            break;
        const size_t got = std::fread(buffer.get(), 1, want, in);
        // Reaching the end is normal when no size was given. With a size it means the input is too
        // short, which is error 33 just like a failed read.
        if (got == 0) {
            if (std::ferror(in)) {
                vdLog(kSource, kLogAlways, "%s Error reading %s file!", prefix, from.c_str());
                event = 33;
            } else if (size && copied < size) {
                vdLog(kSource, kLogAlways, "%s Error reading %s file!", prefix, from.c_str());
                event = 33;
            }
            break;
        }
        size_t n = got;
        bool tooLong = false;
        // With a limit of 1000 and an input of 1200 bytes, the first read gives 1200, n becomes
        // 1000 and the copy ends with a warning but no error. If the limit was met exactly by
        // earlier reads and more input follows, n becomes 0 and nothing is written.
        if (limit && copied + n > limit) {
            n = static_cast<size_t>(limit - copied);
            tooLong = true;
        }
        if (n && std::fwrite(buffer.get(), 1, n, out) != n) {
            vdLog(kSource, kLogAlways, "%s Error writing main temp file!", prefix);
            event = 34;
            break;
        }
        copied += n;
        AssembleProgress(n);
        if (tooLong) {
            // Bytes past the part's size belong to no part: they stay out.
            vdLog(kSource, kLogAlways, "%s Warning! Sizes mismatch on %s file", prefix,
                  from.c_str());
            break;
        }
    }
    vdLog(kSource, kLogDetail, "%s copy routing finished", prefix);
    buffer.reset();
    vdLog(kSource, kLogDetail, "%s flushing m_PartFile...", prefix);
    // Buffered bytes may fail to reach the file as late as here, so both the flush and the close
    // decide whether the copy worked. Callers empty or delete their source on success and depend
    // on this.
    const bool flushed = std::fflush(out) == 0;
    vdLog(kSource, kLogDetail, "%s fclosing m_PartFile...", prefix);
    std::fclose(in);
    vdLog(kSource, kLogDetail, "%s fclosing m_TmpMainFile...", prefix);
    const bool closed = std::fclose(out) == 0 && flushed;
    m_TmpMainFile = m_PartFile = nullptr;
    stdThread::PermitCancel(true);
    if (event == -1) {
        Sleep(1000);
        vdLog(kSource, kLogInfo, "%s Clean done, quiting assembling loop...", prefix);
        return -1;
    }
    if (event == kNoMemory)
        return kNoMemory;
    // An earlier read or write error keeps its own number; the close error is reported only for a
    // copy that otherwise succeeded.
    if (!event && !closed) {
        vdLog(kSource, kLogAlways, "%s Error closing %s file!", prefix, to.c_str());
        event = 35;
    }
    return event;
}

// Compares the number of leading empty parts with the size of what was joined. With parts of 1000
// bytes and two of them empty, the joined file should hold from 2000 to 3000 bytes: two whole
// parts plus whatever was written of the third. Without a part 0 there is nothing to compare and
// the answer is true. It changes no file; a mismatch is logged.
bool vdMain::CheckFileStatsAfterInterruptedAssembling(vdFileInfo *file)
{
    if (!file || !FileExists(partFileName(file->name, 0).c_str()))
        return true;
    // A stopped join empties the parts it took: they lead the part files,
    // and what was joined (the file itself, or its temporary file) holds
    // at least their bytes and at most one part more.
    const uint32_t divider = file->partSize ? file->partSize : m_PartSize;
    uint64_t emptied = 0;
    for (int k = 0;; ++k) {
        const std::string part = partFileName(file->name, k);
        if (!FileExists(part.c_str()) || LocalFileSize(part.c_str()) != 0)
            break;
        emptied += divider;
    }
    const std::string name = file->name;
    const std::string joined = FileExists(name.c_str()) ? name : name + "_.tmp";
    // A missing file gives a negative size, which counts as 0 bytes here so that the unsigned
    // comparison below holds.
    const int64_t have = std::max<int64_t>(LocalFileSize(joined.c_str()), 0);
    if (static_cast<uint64_t>(have) >= emptied && static_cast<uint64_t>(have) <= emptied + divider)
        return true;
    vdLog(kSource, kLogAlways,
          "AF(): Warning! %s holds %lu bytes where the joined parts of %s make %lu", joined.c_str(),
          static_cast<unsigned long>(have), name.c_str(), static_cast<unsigned long>(emptied));
    return false;
}

// Appends the parts in order to the file itself if it exists, or else to a temporary file that
// takes the final name at the end. Progress is kept on disk: a joined part is emptied but not
// deleted, so a later call can skip it and work out from the joined file's size where to go on.
// Parts are deleted only after the join and the move have succeeded. True means the file ends with
// exactly remoteSize bytes.
bool vdMain::AssembleFile(vdFileInfo *file)
{
    if (!file || !hasCaller())
        return false;
    vdLog(kSource, kLogInfo, "AssembleFile() started on the %s file", file->name);
    const std::string name = file->name;
    const std::string target = LocalPath(name.c_str());
    const std::string tmpName = name + "_.tmp";
    const std::string tmp = LocalPath(tmpName.c_str());
    const bool inPlace = FileExists(name.c_str());
    bool marker = false;
    // When the file itself is being extended, an empty temporary file is created beside it and
    // removed after the join. It carries no data, so failing to create it does not stop the work;
    // marker remembers whether there is one to remove.
    if (inPlace) {
        stdThread::PermitCancel(false);
        std::FILE *f = std::fopen(tmp.c_str(), "wb");
        marker = f != nullptr;
        if (f)
            std::fclose(f);
        stdThread::PermitCancel(true);
    } else {
        vdLog(kSource, kLogInfo, "AF(): Assembling '%s' in temporary file %s", name.c_str(),
              tmp.c_str());
    }
    const std::string into = inPlace ? target : tmp;
    CheckFileStatsAfterInterruptedAssembling(file);
    SetStatus(32, 0);
    const uint32_t divider = file->partSize ? file->partSize : m_PartSize;
    uint32_t resume = 0;
    const int64_t have = LocalFileSize(inPlace ? name.c_str() : tmpName.c_str());
    if (have >= 0) {
        vdLog(kSource, kLogInfo, "AF(): temp master file %s exist, checking size...", into.c_str());
        vdLog(kSource, kLogDetail, "Divider is %d", static_cast<int>(divider));
        // The remainder is what an interrupted copy already wrote of the first part not yet
        // emptied. With parts of 1000 and 2300 bytes joined, parts 0 and 1 are empty and resume is
        // 300, so part 2 continues at its byte 300.
        resume = divider ? static_cast<uint32_t>(have % divider) : 0;
    } else {
        vdLog(kSource, kLogInfo,
              "AF(): temp master file %s doesn't exist, continuing normal assembling",
              into.c_str());
    }
    m_assembleDone = 0;
    m_assembleTotal = file->remoteSize;
    bool failed = false;
    uint64_t skipped = 0;
    for (int k = 0;; ++k) {
        const std::string part = partFileName(file->name, k);
        if (!FileExists(part.c_str())) {
            vdLog(kSource, kLogInfo, "AF(): part %s doesn't exist, quiting loop.", part.c_str());
            break;
        }
        // An empty part was joined by an earlier run. Its bytes are gathered in skipped and
        // reported in one step when the first part with data turns up.
        if (LocalFileSize(part.c_str()) == 0) {
            vdLog(kSource, kLogDetail, "AF(): part %s has zero size, continuing...", part.c_str());
            skipped += divider;
            continue;
        }
        if (skipped) {
            AssembleProgress(skipped);
            skipped = 0;
        }
        vdLog(kSource, kLogInfo, "AF(): using part's file '%s' with size = %i", part.c_str(),
              static_cast<int>(LocalFileSize(part.c_str())));
        AssembleProgress(resume);
        // The limit is what is still missing from this part, so 700 for a resume of 300 in parts
        // of 1000. This keeps the later parts at their proper offsets even if a part file is too
        // long. Append mode puts the bytes right after those already joined.
        const int event = CopyBlocks("AF():", LocalPath(part.c_str()), resume, 0,
                                     divider ? divider - resume : 0, into, "abc", 0);
        // Only the first part with data can have been half copied; those after it start at their
        // beginning.
        resume = 0;
        // The interrupted part is left unemptied, so the next run finds it and resumes inside it.
        if (event == -1) {
            stdThread::TestSelfCancel();
            return false;
        }
        vdLog(kSource, kLogDetail, "AF(): while(partSize) done");
        if (event) {
            // Status 0 is the event for "no memory", which CopyBlocks() had to return under
            // another number.
            SetStatus(event == kNoMemory ? 0 : event, 0);
            failed = true;
            break;
        }
        // Emptied, so that a restart skips it.
        stdThread::PermitCancel(false);
        // Opening for writing truncates the part. This must come after CopyBlocks() has closed the
        // joined file successfully, since until then the part may hold the only full copy of its
        // bytes.
        std::FILE *f = std::fopen(LocalPath(part.c_str()).c_str(), "wbc");
        if (f)
            std::fclose(f);
        stdThread::PermitCancel(true);
    }
    // The parts and the joined bytes stay where they are, so that a later call can go on from
    // them.
    if (failed) {
        vdLog(kSource, kLogInfo, "AssembleFile() finished with... %s", "ERROR");
        return false;
    }
    // The final name appears only once the loop has run through the parts. If a run ends after
    // this move but before the parts are deleted, the next one finds the file in place, skips the
    // empty parts and carries on with the deleting.
    if (!inPlace) {
        vdLog(kSource, kLogInfo, "AF(): Moving temp file %s to file %s", tmp.c_str(),
              target.c_str());
        if (!MoveFileExA(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            vdLog(kSource, kLogAlways, "AF(): Error renaming %s file!", tmp.c_str());
            SetStatus(36, 0);
            return false;
        }
    }
    for (int k = 0;; ++k) {
        const std::string part = partFileName(file->name, k);
        if (!FileExists(part.c_str()))
            break;
        vdLog(kSource, kLogDetail, "AF(): Deleting part %s...", part.c_str());
        // A part that cannot be removed is logged and passed over; it does not make the join fail.
        if (std::remove(LocalPath(part.c_str()).c_str()) != 0)
            vdLog(kSource, kLogAlways, "AF(): Error removing part's file %s!", part.c_str());
    }
    vdLog(kSource, kLogDetail, "AF(): All parts sucessfully deleted!");
    if (marker && std::remove(tmp.c_str()) != 0)
        vdLog(kSource, kLogAlways, "AF(): Error removing real tmp (touched) file %s!", tmp.c_str());
    vdLog(kSource, kLogDetail, "AF(): Checking real size of %s....", name.c_str());
    const int64_t size = LocalFileSize(name.c_str());
    bool ok = true;
    // Extra bytes at the end are cut off and the file still counts as good, provided the
    // truncation works. A missing file has a negative size and falls into the branch for short
    // files.
    if (size > static_cast<int64_t>(file->remoteSize)) {
        if (TruncateFileToSize(target.c_str(), file->remoteSize)) {
            vdLog(kSource, kLogInfo, "AF(): File %s truncated!", name.c_str());
        } else {
            vdLog(kSource, kLogAlways, "AF(): Error! File %s hasn't been truncated!", name.c_str());
            ok = false;
        }
    } else if (size < static_cast<int64_t>(file->remoteSize)) {
        // Padding would only hide the bytes that are missing.
        vdLog(kSource, kLogAlways, "AF(): File %s is %ld bytes short of its size %lu", name.c_str(),
              static_cast<long>(file->remoteSize - size),
              static_cast<unsigned long>(file->remoteSize));
        ok = false;
    }
    vdLog(kSource, kLogInfo, "AssembleFile() finished with... %s", ok ? "success" : "ERROR");
    return ok;
}

// Checks a range of the file on disk against the sum listed for its offset. True also covers a
// range that cannot be checked, because the file has no usable sums or none for this offset. False
// covers both a mismatch and a range that could not be read. Only RangeBegin and SizeOfPart of the
// part are used.
bool vdMain::VerifyParts(vdFileInfo *file, FilePart *part)
{
    if (!file || !part || !hasCaller())
        return false;
    vdLog(kSource, kLogDetail, "VP(): Checking %s file at offset = %u, size = %u...", file->name,
          part->RangeBegin, part->SizeOfPart);
    if (!usablePerPart(file)) {
        vdLog(kSource, kLogDetail,
              "VP(): we haven't checksum information for the %s file by parts! Exiting with "
              "success...",
              file->name);
        return true;
    }
    const PartChecksum *sum = entryOf(file, part->RangeBegin);
    if (!sum)
        return true;
    std::string md5;
    if (!Md5OfFileRange(LocalPath(file->name), part->RangeBegin, part->SizeOfPart, md5)) {
        vdLog(kSource, kLogAlways, "GetMD5SumOfPart failed!");
        return false;
    }
    // Hexadecimal digits may be written in either case, so the sums are compared without regard to
    // it.
    if (strcasecmp(md5.c_str(), sum->md5.c_str()) != 0) {
        vdLog(kSource, kLogAlways, "Part's md5sum mismatch! Offset = %i. size = %i",
              static_cast<int>(part->RangeBegin), static_cast<int>(part->SizeOfPart));
        vdLog(kSource, kLogAlways, "\tsum awaiting: '%s', sum calculated: '%s'", sum->md5.c_str(),
              md5.c_str());
        return false;
    }
    return true;
}

// The same check as VerifyParts(), with the same meaning of true, made on the bytes in
// part->buffer instead of on the file. A null buffer fails, but only when there is a sum to check
// against.
bool vdMain::VerifyPartFromMemory(vdFileInfo *file, FilePart *part)
{
    if (!file || !part || !hasCaller())
        return false;
    vdLog(kSource, kLogThread, "VPfM(): Checking %s file at offset = %u, size = %u...", file->name,
          part->RangeBegin, part->SizeOfPart);
    if (!usablePerPart(file)) {
        vdLog(kSource, kLogDetail,
              "VPfM(): we haven't checksum information for the %s file by parts! Exiting with "
              "success...",
              file->name);
        return true;
    }
    const PartChecksum *sum = entryOf(file, part->RangeBegin);
    if (!sum)
        return true;
    std::string md5;
    if (!part->buffer || !Md5OfMemory(part->buffer, part->SizeOfPart, md5)) {
        vdLog(kSource, kLogAlways, "GetMD5SumOfPartFromMemory failed!");
        return false;
    }
    if (strcasecmp(md5.c_str(), sum->md5.c_str()) != 0) {
        vdLog(kSource, kLogAlways, "Part's md5sum mismatch! ");
        vdLog(kSource, kLogAlways, "\tsum awaiting: '%s', sum calculated: '%s'", sum->md5.c_str(),
              md5.c_str());
        return false;
    }
    return true;
}

// Works in three passes: list the parts whose sums do not match, fetch those again into files of
// their own, then write each over its range in the file and check it once more. With nothing to
// repair it returns true without fetching. The first failure after that ends the patching, and
// parts already patched stay patched.
bool vdMain::CheckFileByParts(vdFileInfo *file)
{
    if (!file || !hasCaller())
        return false;
    vdLog(kSource, kLogInfo, "CheckFileByParts started on the %s file", file->name);
    struct Repair {
        std::string name;
        uint32_t offset, size;
    };
    std::vector<Repair> repairs;
    const uint32_t partSize = file->partSize ? file->partSize : m_PartSize;
    for (const PartChecksum &sum : file->partChecksums) {
        CheckShutdown();
        // An entry at no part's offset, or past the file's end, is no part.
        if (!IsMd5Text(sum.md5) || sum.size == 0 || (partSize && sum.offset % partSize != 0) ||
            static_cast<uint64_t>(sum.offset) + sum.size > file->remoteSize)
            continue;
        // VerifyParts() needs no more than the offset and the size, so a bare FilePart is enough.
        // A range that cannot be read also fails and is fetched again.
        FilePart probe;
        probe.RangeBegin = sum.offset;
        probe.SizeOfPart = sum.size;
        if (VerifyParts(file, &probe))
            continue;
        // The part at offset 2000 of "disk.img" goes to ".disk.img_2000". This cannot be mistaken
        // for a part of the join, which would be "disk.img_.2".
        Repair r{std::string(".") + file->name + "_" + std::to_string(sum.offset), sum.offset,
                 sum.size};
        vdLog(kSource, kLogInfo, "CFBP(): part with name %s added to plist", r.name.c_str());
        repairs.push_back(r);
    }
    bool ok = true;
    if (!repairs.empty()) {
        vdLog(kSource, kLogInfo, "CFBP(): \n\tEntering redownload area...");
        vdLog(kSource, kLogInfo, "CFBP(): \n\tStarting redownload process...");
        {
            // The part list is replaced as a whole under its lock. The braces end the lock's scope
            // before the files are written and the download runs.
            stdLock guard(m_partsLock);
            m_file_parts.assign(repairs.size(), FilePart{});
            for (size_t k = 0; k < repairs.size(); ++k) {
                FilePart &part = m_file_parts[k];
                CopyField(part.Name, repairs[k].name);
                part.Index = static_cast<int32_t>(k);
                part.RangeBegin = repairs[k].offset;
                part.SizeOfPart = part.Size = repairs[k].size;
                vdLog(kSource, kLogDetail,
                      "CFBP(): part(%i) info: name = '%s', RangeBegin = %i, Size = %i",
                      static_cast<int>(k), part.Name, static_cast<int>(part.RangeBegin),
                      static_cast<int>(part.Size));
            }
            m_nominalPartSize = m_PartSize;
        }
        // Each repair part is fetched into a file of its own, from its start.
        for (const Repair &r : repairs)
            if (!WriteStateFile(LocalPath(r.name.c_str()), "",
                                "Can't open file for writing: '%s'")) {
                stdLock guard(m_partsLock);
                m_file_parts.clear();
                return false;
            }
        CleanUpFileDataInLocationsArray();
        if (FastestLocation >= 0 && FastestLocation < static_cast<int>(m_urls.size()))
            vdLog(kSource, kLogInfo, "CFBP(): fastest location chosen: %s",
                  m_urls[FastestLocation].host);
        // The lock is taken before CurFileInfo is set and given back only after
        // RunConcurentLogic() has returned, so the current file is set under the lock.
        m_curFileLock.enter();
        CurFileInfo = file;
        vdLog(kSource, kLogDetail, "CFBP(): CurFileInfo set to: %s", file->name);
        if (!RunConcurentLogic(0)) {
            vdLog(kSource, kLogAlways, "CFBP(): Redownload process failed!");
            ok = false;
        }
        ReleaseCurFileLock();
        if (ok)
            vdLog(kSource, kLogInfo, "CFBP(): \n\tStarting reassemble process...");
        for (const Repair &r : repairs) {
            if (!ok)
                break;
            vdLog(kSource, kLogInfo, "CFBP(): reassembling file using part: %s", r.name.c_str());
            // Progress restarts for each repaired part, so the percentage refers to that part and
            // not to the whole file.
            m_assembleDone = 0;
            m_assembleTotal = r.size;
            // Mode "r+bc" overwrites in place: a repair at offset 2000 with size 1000 replaces
            // bytes 2000 to 2999 and leaves the rest alone. Because the size is given, a repair
            // file that came out short is error 33.
            const int event = CopyBlocks("CFBP():", LocalPath(r.name.c_str()), 0, r.size, r.size,
                                         LocalPath(file->name), "r+bc", r.offset);
            if (event == -1) {
                stdThread::TestSelfCancel();
                return false;
            }
            if (event) {
                SetStatus(event == kNoMemory ? 0 : event, 0);
                ok = false;
                break;
            }
            vdLog(kSource, kLogInfo, "CFBP(): Second stage check of %s, offset = %i, size = %i",
                  file->name, static_cast<int>(r.offset), static_cast<int>(r.size));
            FilePart probe;
            probe.RangeBegin = r.offset;
            probe.SizeOfPart = r.size;
            // The sum is taken from the patched file itself, so this covers the fetched bytes as
            // well as the writing. The repair file is removed only after it passes.
            if (!VerifyParts(file, &probe)) {
                vdLog(kSource, kLogAlways,
                      "CFBP(): Second stage check of %s (offset = %i, size = %i) failed!",
                      file->name, static_cast<int>(r.offset), static_cast<int>(r.size));
                ok = false;
                break;
            }
            std::remove(LocalPath(r.name.c_str()).c_str());
        }
        // The file is whole again: the map of the checks has served.
        if (ok)
            RemovePartMap(file);
    }
    vdLog(kSource, kLogInfo, "CheckFileByParts() finished with... %s", ok ? "success" : "ERROR");
    return ok;
}

// Goes through the images that were neither skipped nor marked as failed and copies each listed
// range into its own file. A sub-image that fails makes the result false but does not keep the
// others from being made; a cancel ends the whole run. Calling it again redoes only those whose
// size is not right.
bool vdMain::MakeSubImages()
{
    if (!hasCaller())
        return false;
    vdLog(kSource, kLogInfo, "MakeSubImages() started...");
    bool ok = true;
    for (vdFileInfo &file : m_files) {
        if (!file.image || file.skipped || file.status == kFileInfoError)
            continue;
        for (const SubImage &sub : file.subImages) {
            CheckShutdown();
            vdLog(kSource, kLogInfo, "MSI(): making SubImage from %s with name %s (%lu, %lu)",
                  file.name, sub.name.c_str(), static_cast<unsigned long>(sub.offset),
                  static_cast<unsigned long>(sub.size));
            const int64_t image = LocalFileSize(file.name);
            // The sum is formed in 64 bits, so a large offset plus a size cannot wrap round and
            // seem to fit. A negative size means that the image could not be found.
            if (image < 0 ||
                static_cast<uint64_t>(sub.offset) + sub.size > static_cast<uint64_t>(image)) {
                // Never cut short: a sub-image that is not all inside its image
                // would be a broken diskette.
                vdLog(kSource, kLogAlways,
                      "MSI(): SubImage %s (%lu, %lu) lies outside its image %s (%ld bytes)!",
                      sub.name.c_str(), static_cast<unsigned long>(sub.offset),
                      static_cast<unsigned long>(sub.size), file.name, static_cast<long>(image));
                ok = false;
                continue;
            }
            const int64_t have = LocalFileSize(sub.name.c_str());
            // The size alone decides here; the contents are not compared.
            if (have == static_cast<int64_t>(sub.size)) {
                vdLog(kSource, kLogInfo, "SubImage file already exist and has correct size.");
                continue;
            }
            // Failing to remove the old file is only logged, since the move below is told to
            // replace an existing one.
            if (have >= 0) {
                if (std::remove(LocalPath(sub.name.c_str()).c_str()) == 0)
                    vdLog(kSource, kLogInfo, "Previous uncorrect SubImage removed.");
                else
                    vdLog(kSource, kLogAlways, "Can't remove uncorrect SubImage!");
            }
            m_assembleDone = 0;
            m_assembleTotal = sub.size;
            // Cut beside the sub-image and moved into place whole, so that a
            // sub-image of the right size is always a complete one.
            const std::string cut = LocalPath((sub.name + "_.tmp").c_str());
            int event = CopyBlocks("MSI():", LocalPath(file.name), sub.offset, sub.size, sub.size,
                                   cut, "wbc", 0);
            if (event == -1) {
                std::remove(cut.c_str());
                stdThread::TestSelfCancel();
                return false;
            }
            if (!event && !MoveFileExA(cut.c_str(), LocalPath(sub.name.c_str()).c_str(),
                                       MOVEFILE_REPLACE_EXISTING))
                event = 36;
            if (event) {
                // The partial cut is deleted on failure and on cancel alike, so the next run
                // starts this sub-image from its first byte.
                std::remove(cut.c_str());
                SetStatus(event == kNoMemory ? 0 : event, 0);
                ok = false;
            }
        }
    }
    vdLog(kSource, kLogInfo, "MakeSubImages() finished with... %s", ok ? "success" : "ERROR");
    return ok;
}
