#include "vdLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

std::atomic<vdLogSink> g_sink{nullptr};
std::atomic<void *> g_sinkContext{nullptr};

} // namespace

void SetLogSink(vdLogSink sink, void *context)
{
    // Clear the sink first so no caller pairs the new context with the old sink.
    g_sink.store(nullptr);
    g_sinkContext.store(context);
    g_sink.store(sink);
}

bool HasLogSink()
{
    return g_sink.load() != nullptr;
}

void vdLogV(const char *source, int level, const char *format, va_list args)
{
    vdLogSink sink = g_sink.load();
    if (sink)
        sink(g_sinkContext.load(), source, level, format, args);
}

void vdLog(const char *source, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vdLogV(source, level, format, args);
    va_end(args);
}

std::string LogSourceName(const char *source)
{
    if (!source)
        return "NULL";
    const char *base = source;
    for (const char *p = source; *p; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

std::string FormatLogLine(const char *source, unsigned long thread, const char *format,
                          va_list args)
{
    std::string line = LogSourceName(source);
    line += '(';
    line += std::to_string(thread);
    line += "):\t";
    if (!format)
        format = "";
    std::vector<char> text(std::strlen(format) + 8192);
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    if (n < 0)
        text[0] = '\0';
    line += text.data();
    if (line.back() != '\n')
        line += '\n';
    return line;
}

int LogLevelFromEnvironment()
{
    const char *value = std::getenv("VANTOR_LOGLEVEL");
    if (!value || !*value)
        return 1;
    char *end = nullptr;
    errno = 0;
    long level = std::strtol(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || level < -1000000 || level > 1000000)
        return 1;
    return static_cast<int>(level);
}

std::string LogFilePath(const char *dir)
{
    if (dir && *dir)
        return std::string(dir) + "\\" + ".vantor.log";
    return ".vantor.log";
}

stdError::stdError(const char *source, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    std::vector<char> text(std::strlen(format ? format : "") + 8192);
    if (std::vsnprintf(text.data(), text.size(), format ? format : "", copy) < 0)
        text[0] = '\0';
    va_end(copy);
    m_text = text.data();
    std::string tag = source ? "stdError : " + LogSourceName(source) : std::string("stdError");
    vdLogV(tag.c_str(), kLogAlways, format ? format : "", args);
    va_end(args);
}
