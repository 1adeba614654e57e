#include "stdLogger.h"

#include <new>

namespace
{

const char kSource[] = "stdLogger.cpp";

unsigned long currentThreadNumber()
{
    stdThread *t = stdThread::self();
    return t ? t->id() : 0;
}

} // namespace

vdLogger::vdLogger(int flags, int level, const char *fileName, bool append) : m_level(level)
{
    if (fileName)
        SetFile(fileName, append);
    SetFlags(flags);
    SetLogSink(&vdLogger::sink, this);
}

vdLogger::~vdLogger()
{
    SetLogSink(nullptr, nullptr);
    stdLock print(m_printLock);
    closeFile();
}

void vdLogger::sink(void *context, const char *source, int level, const char *format, va_list args)
{
    static_cast<vdLogger *>(context)->printV(source, level, format, args);
}

void vdLogger::print(const char *source, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    printV(source, level, format, args);
    va_end(args);
}

void vdLogger::printV(const char *source, int level, const char *format, va_list args)
{
    stdLock lock(m_printLock);
    if (level != 0 && m_level < level)
        return;
    const std::string line = FormatLogLine(source, currentThreadNumber(), format, args);
    if (m_console) {
        DWORD written = 0;
        WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                      &written, nullptr);
    }
    if (m_fileOutput && m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
}

void vdLogger::SetFlags(int flags)
{
    stdLock settings(m_settingsLock);
    stdLock print(m_printLock);
    m_error = (flags & kErrorFlag) != 0;
    m_fileOutput = (flags & kFileOutput) != 0;
    if (m_fileOutput && !m_file && !m_fileName.empty())
        openFile();
    else if (!m_fileOutput)
        closeFile();
    if ((flags & kConsole) && !m_console) {
        // One console per process, whichever logger asks first.
        static bool allocated = false;
        if (!allocated)
            allocated = AllocConsole() != 0;
        m_console = true;
    }
}

void vdLogger::SetLevel(int level)
{
    stdLock settings(m_settingsLock);
    stdLock print(m_printLock);
    m_level = level;
}

bool vdLogger::SetFile(const char *name, bool append)
{
    bool ok = false;
    bool noMemory = false;
    {
        stdLock settings(m_settingsLock);
        stdLock print(m_printLock);
        closeFile();
        try {
            m_fileName = name ? name : "";
        } catch (const std::bad_alloc &) {
            m_fileName.clear();
            m_fileOutput = false;
            noMemory = true;
        }
        m_append = append;
        if (!noMemory)
            ok = openFile();
        // A file that opens is one to write to, also after an earlier failure.
        if (ok)
            m_fileOutput = true;
    }
    if (noMemory)
        print(kSource, kLogAlways, "Can't allocate memory for the m_filename!\n");
    else if (!ok)
        print(kSource, kLogAlways, "Error opening log file %s\n", name ? name : "");
    return ok;
}

bool vdLogger::openFile()
{
    // "n": no commit to disk on every flush.  Appending must not truncate.
    m_file = m_fileName.empty() ? nullptr : std::fopen(m_fileName.c_str(), m_append ? "an" : "wn");
    if (!m_file) {
        m_error = true;
        m_fileOutput = false;
        return false;
    }
    m_error = false;
    if (!m_append)
        std::rewind(m_file);
    return true;
}

void vdLogger::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}
