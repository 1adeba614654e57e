// Engine logging and the engine's error object.
//
// Every engine module writes its trace through vdLog(); the lines go to the one
// logger of the process (vdLogger, see stdLogger.h on Windows) once it has
// installed itself as the log sink, and nowhere before that.  stdError is the
// exception the engine raises; it writes its text at level 0 when it is made and
// is caught at the engine API boundary.  Callable from any thread.
#pragma once

#include <cstdarg>
#include <exception>
#include <string>

#if defined(__GNUC__)
#define VD_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VD_PRINTF(fmt, args)
#endif

// Thresholds used by the engine's modules: a line is written when the
// logger's level is at least the line's level; level 0 lines always are.
enum vdLogLevel : int {
    kLogAlways = 0,
    kLogInfo = 1,
    kLogDetail = 3,
    kLogThread = 8,
    kLogSocket = 9,
    kLogConfig = 10,
};

// Receives every line; the logger installs one.  format/args are unexpanded.
using vdLogSink = void (*)(void *context, const char *source, int level, const char *format,
                           va_list args);

void SetLogSink(vdLogSink sink, void *context);
bool HasLogSink();

void vdLog(const char *source, int level, const char *format, ...) VD_PRINTF(3, 4);
void vdLogV(const char *source, int level, const char *format, va_list args);

// The base name of a source path (after the last '\' or '/'), "NULL" for none.
std::string LogSourceName(const char *source);

// One finished log line: "<source>(<thread>):\t<text>" ending in exactly one
// added "\n" when the text has none.  The expanded text is cut to the format's
// length + 8192 bytes; a cut line still ends in "\n".
std::string FormatLogLine(const char *source, unsigned long thread, const char *format,
                          va_list args);

// Log level from the environment variable VANTOR_LOGLEVEL (decimal), 1 when it
// is unset or not a number.
int LogLevelFromEnvironment();

// Path of the log file: dir + "\" + ".vantor.log", or ".vantor.log" alone.
std::string LogFilePath(const char *dir);

class stdError : public std::exception
{
  public:
    // source may be null: the line is then tagged "stdError" alone, else
    // "stdError : <source>".
    stdError(const char *source, const char *format, ...) VD_PRINTF(3, 4);
    const char *what() const noexcept override { return m_text.c_str(); }

  private:
    std::string m_text;
};
