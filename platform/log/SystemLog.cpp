/*
 * Formats each record into one line and writes it to standard error, looping until the whole line
 * is written or write fails. Debug records are gated by an environment variable that is read only
 * once per process.
 */
#include "platform/log/SystemLog.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace zephra {

const char* systemLogTypeName(SystemLogType type)
{
    switch (type) {
    case SystemLogType::Debug:
        return "debug";
    case SystemLogType::Info:
        return "info";
    case SystemLogType::Error:
        return "error";
    }
    // Reached only for a value outside the enum's cases, which is then named as info.
    return "info";
}

bool isSystemLogTypeEnabled(SystemLogType type)
{
    if (type != SystemLogType::Debug)
        return true;
    // Read once: the environment of a running process does not change under us.
    static const bool debugEnabled = [] {
        const char* value = std::getenv("ZEPHRA_LOG_DEBUG");
        return value && *value && std::string_view(value) != "0";
    }();
    return debugEnabled;
}

void writeSystemLog(std::string_view subsystem, std::string_view category, SystemLogType type, std::string_view message)
{
    std::string line;
    // The extra 16 bytes cover the separators, the five-letter type name and the newline.
    line.reserve(subsystem.size() + category.size() + message.size() + 16);
    line.append(subsystem).append(":").append(category).append(" ").append(systemLogTypeName(type)).append(": ");
    line.append(message).push_back('\n');
    const char* data = line.data();
    size_t remaining = line.size();
    while (remaining > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, remaining);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // Nowhere left to report a failing log.
        }
        // After a short write, the pointer advances past the written bytes and the loop writes the
        // rest.
        data += written;
        remaining -= static_cast<size_t>(written);
    }
}

} // namespace zephra
