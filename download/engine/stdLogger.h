// The engine's logger (Win32): numbered, thread-tagged, levelled lines to the
// log file and, when asked for, to a console.
//
// The engine API makes exactly one, from the wizard's thread, and it stays
// until the engine is done; while it lives it is the sink of every vdLog()
// line of the process.  print() may be called from any thread.
#pragma once

#include "vdLog.h"

#include "stdThread.h"

#include <cstdio>
#include <string>

class vdLogger
{
  public:
    enum Flags { kErrorFlag = 1, kFileOutput = 2, kConsole = 4 };

    // fileName may be null (no file yet).
    vdLogger(int flags, int level, const char *fileName, bool append);
    ~vdLogger();
    vdLogger(const vdLogger &) = delete;
    vdLogger &operator=(const vdLogger &) = delete;

    void print(const char *source, int level, const char *format, ...) VD_PRINTF(4, 5);
    void printV(const char *source, int level, const char *format, va_list args);

    void SetFlags(int flags);
    void SetLevel(int level);
    int Level() const { return m_level; }
    // Closes the current file and opens this one; appending keeps what the
    // file holds.  False (and file output off) when it cannot be opened.
    bool SetFile(const char *name, bool append);
    bool FileFailed() const { return m_error; }
    bool FileOutput() const { return m_fileOutput; }

  private:
    static void sink(void *context, const char *source, int level, const char *format,
                     va_list args);
    bool openFile();
    void closeFile();

    bool m_fileOutput = false;
    bool m_error = false;
    bool m_console = false;
    int m_level = 0;
    std::FILE *m_file = nullptr;
    std::string m_fileName;
    bool m_append = false;
    stdCriticalSection m_printLock;
    stdCriticalSection m_settingsLock;
};
