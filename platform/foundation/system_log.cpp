/*
 * Builds one line from the millisecond UTC time, the short program name, the process id and the
 * message. It writes that line to standard error under a process-wide lock, so concurrent lines
 * never mix.
 */
#include "platform/foundation/system_log.h"

#include <chrono>
#include <errno.h>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>

namespace foundation {

void systemLog(std::string_view message)
{
    using namespace std::chrono;
    // Flooring first keeps the seconds and the fraction consistent, so 12:00:00.9996 is written as
    // 12:00:00.999.
    auto now = floor<milliseconds>(system_clock::now());
    std::time_t whole = system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&whole, &utc);
    char stamp[32];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // The 19 characters from strftime, the 5 from the fraction and a NUL fit the 32-byte buffer.
    std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ",
                  static_cast<int>((now.time_since_epoch() % seconds(1)).count()));

    std::string line = stamp;
    line += ' ';
    line += program_invocation_short_name;
    line += '[' + std::to_string(::getpid()) + "]: ";
    line += message;
    if (line.empty() || line.back() != '\n')
        line += '\n';

    // Never destroyed: stores write their last words during the process's exit.
    static auto* mutex = new std::mutex();
    std::lock_guard lock(*mutex);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // Nowhere left to report it.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace foundation
