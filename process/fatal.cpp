// fatal.cpp: the log file, the one failure path and the one way out.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/window.h"
#include "process/process.h"

bool ShutdownStarted;
void (*ShutdownHook)();
constinit thread_local FatalHandOver FatalErrorHandOver;

static const char LogName[] = "log.txt";

// Room for the longest text the log is given (the fatal text, 1024 bytes) with every
// "\n" doubled.
constexpr int LogTextSize = 2 * 1024;

// The log is text: every "\n" becomes CR LF on disk, as the file was always written.
// fresh: the file is made anew. A log that cannot be written is skipped, and said so
// once a run on stderr (a link or a FIFO planted as log.txt is refused, never written
// through).
static bool ToldWhyNoLog;
// Another copy of the program, started in the same folder, keeps its log here: this one
// leaves it alone and writes none.
static bool LogKeptElsewhere;

static void WriteLog(const char* text, bool fresh)
{
    char crlf[LogTextSize];
    uint32_t n = 0;
    for (const char* p = text; *p && n < sizeof crlf - 1; p++) {
        if (*p == '\n') crlf[n++] = '\r';
        crlf[n++] = *p;
    }
    const char* why = "";
    if (!SysWriteToFile(LogName, crlf, n, fresh, &why) && !ToldWhyNoLog) {
        ToldWhyNoLog = true;
        fprintf(stderr, "no log: cannot write %s: %s\n", LogName, why);
    }
}

void StartLog()
{
    if (!HasOption("log")) return;
    ToldWhyNoLog = false;
    // Held before it is emptied: what another copy holds is neither emptied nor written.
    bool heldElsewhere = false;
    const char* why = "";
    LogKeptElsewhere = !SysHoldFile(LogName, &heldElsewhere, &why) && heldElsewhere;
    if (LogKeptElsewhere) {
        fprintf(stderr, "no log: %s is kept by another copy of the disk running in this folder\n", LogName);
        return;
    }
    char banner[200];
    char plus[66];
    memset(plus, '+', 65);
    plus[65] = 0;
    snprintf(banner, sizeof banner, "%s\n+++ %s\n%s\n", plus, "orb/win v1.4", plus);
    WriteLog(banner, true);
}

static void AppendLog(const char* text)
{
    if (!HasOption("log") || LogKeptElsewhere) return;
    WriteLog(text, false);
}

void LogMessage(const char* format, ...)
{
    if (!HasOption("log") || LogKeptElsewhere) return;
    char text[800];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendLog(text);
}

void SayMessage(const char* format, ...)
{
    char text[800];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fputs(text, stderr);
    fflush(stderr);
    AppendLog(text);
}

void FatalError(const char* format, ...)
{
    char message[800];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (FatalErrorHandOver) FatalErrorHandOver(message);
    char text[1024];
    snprintf(text, sizeof text, "error: %s\n", message);
    AppendLog(text);  // as data, never as a format
    Shutdown();
    SysMessageBox(text, "error");
    SysExit(1);
}

void Shutdown()
{
    if (ShutdownStarted) return;
    ShutdownStarted = true;
    if (ShutdownHook) ShutdownHook();
}

void QuitProgram()
{
    Shutdown();
    SysExit(1);
}
