// fatal.cpp: the log file, the one failure path and the one way out.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "process/process.h"

bool ShutdownStarted;
void (*ShutdownHook)();

static const char LogName[] = "log.txt";

// The log is text: every "\n" becomes CR LF on disk, as the file was always written.
static void WriteText(FILE* file, const char* text)
{
    for (const char* p = text; *p; p++) {
        if (*p == '\n') fputc('\r', file);
        fputc(*p, file);
    }
}

void StartLog()
{
    if (!HasOption("log")) return;
    FILE* file = fopen(LogName, "wb");
    if (!file) return;
    char plus[66];
    memset(plus, '+', 65);
    plus[65] = 0;
    WriteText(file, plus);
    WriteText(file, "\n");
    WriteText(file, "+++ ");
    WriteText(file, "orb/win v1.4");
    WriteText(file, "\n");
    WriteText(file, plus);
    WriteText(file, "\n");
    fclose(file);
}

static void AppendLog(const char* text)
{
    if (!HasOption("log")) return;
    FILE* file = fopen(LogName, "ab");
    if (!file) return;
    WriteText(file, text);
    fclose(file);
}

void LogMessage(const char* format, ...)
{
    if (!HasOption("log")) return;
    char text[800];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendLog(text);
}

void FatalError(const char* format, ...)
{
    char message[800];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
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
