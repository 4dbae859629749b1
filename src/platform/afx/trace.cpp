/*
 * Writes TRACE and ASSERT reports to standard error as "file(line) : " followed by the text. This
 * happens only while the VARNEL_TRACE environment variable is set. The variable is read on every
 * call, so setting or clearing it takes effect at once.
 */
#include "afx/trace.h"

#include "win32/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool TraceWanted() { return std::getenv("VARNEL_TRACE") != nullptr; }

// One write per report, so that reports of several threads do not mix.
void WriteReport(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

std::string Prefix(const char* file, int line) { return std::string(file) + "(" + std::to_string(line) + ") : "; }

} // namespace

void AfxTrace(const char* file, int line, const char* format, ...)
{
    if (!TraceWanted())
        return;
    va_list args;
    va_start(args, format);
    std::string message = platform::FormatText(format, args);
    va_end(args);
    // No newline is added here; assertion reports end with their own newline.
    WriteReport(Prefix(file, line) + message);
}

void AfxAssertFailed(const char* file, int line, const char* expression)
{
    if (TraceWanted())
        WriteReport(Prefix(file, line) + "assertion failed: " + expression + "\n");
}
