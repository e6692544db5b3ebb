#pragma once

// The system log: where every log record of the process ends up. On this platform it is standard
// error, one line per record, written with a single write() so that lines from different threads
// never interleave.
//
// Threading: any thread.

#include <string_view>

namespace zephra {

enum class SystemLogType { Debug,
    Info,
    Error };

// Writes "<subsystem>:<category> <type>: <message>" and a newline. Newlines inside the message
// are kept, so a multi-line message (a stack trace) stays one record.
void writeSystemLog(std::string_view subsystem, std::string_view category, SystemLogType, std::string_view message);

// Whether records of a type are written at all. Debug records are written only when the
// environment variable ZEPHRA_LOG_DEBUG is set to a non-empty value other than "0"; the others
// always are.
bool isSystemLogTypeEnabled(SystemLogType);

const char* systemLogTypeName(SystemLogType);

} // namespace zephra
