// Developer diagnostics: TRACE and ASSERT report in debug builds (_DEBUG) only.
// In debug builds the reports go to standard error when the environment variable VARNEL_TRACE is set.
#pragma once

// "file(line) : " followed by the formatted message.
void AfxTrace(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "file(line) : assertion failed: expression"; the program goes on.
void AfxAssertFailed(const char* file, int line, const char* expression);
// Never called: gives release builds the argument checks of a TRACE without evaluating anything.
int AfxTraceUnevaluated(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef _DEBUG
#define TRACE(...) AfxTrace(__FILE__, __LINE__, __VA_ARGS__)
#define ASSERT(f) ((f) ? static_cast<void>(0) : AfxAssertFailed(__FILE__, __LINE__, #f))
#define VERIFY(f) ASSERT(f)
#else
#define TRACE(...) static_cast<void>(sizeof(AfxTraceUnevaluated(__VA_ARGS__)))
#define ASSERT(f) static_cast<void>(sizeof(!(f)))
#define VERIFY(f) static_cast<void>(f)
#endif

#define TRACE0(sz) TRACE("%s", sz)
#define TRACE1 TRACE
#define TRACE2 TRACE
#define TRACE3 TRACE
#define ASSERT_VALID(p) static_cast<void>(0)

inline void AfxDebugBreak() {}
