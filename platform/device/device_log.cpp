/*
 * Writes each device event as one JSON line to a file opened for appending. The Sink owns the
 * descriptor, the path used in error messages, and the mutex that serialises writes; a DeviceLog
 * without a Sink records nothing, and moving a log moves its Sink. record() builds the object,
 * serialises it, retries with invalid UTF-8 escaped if that fails, and then writes the line in a
 * loop until every byte is out.
 */
#include "platform/device/device_log.h"

#include "platform/foundation/escaped_text.h"
#include "platform/foundation/json.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace device {
namespace {

// `value` with every text and key that is not UTF-8 showing its bad bytes as
// \xNN, which JSON can hold; the rest as it is.
foundation::Value withBadTextEscaped(const foundation::Value& value)
{
    // Valid texts come back unchanged; only texts that fail the UTF-8 check are rewritten.
    if (const std::string* text = value.asString())
        return foundation::isValidUtf8(*text) ? value : foundation::escapingInvalidUtf8(*text);
    if (const foundation::Array* items = value.asArray()) {
        foundation::Array escaped;
        escaped.reserve(items->size());
        for (const foundation::Value& item : *items)
            escaped.push_back(withBadTextEscaped(item));
        return escaped;
    }
    if (const foundation::Dictionary* members = value.asDictionary()) {
        foundation::Dictionary escaped;
        // Keys are escaped as well as values, because a key can come from outside text just as a
        // value can.
        for (const auto& [key, member] : *members)
            escaped.set(foundation::isValidUtf8(key) ? key : foundation::escapingInvalidUtf8(key),
                        withBadTextEscaped(member));
        return escaped;
    }
    return value;
}

} // namespace

struct DeviceLog::Sink {
    int fd = -1;
    std::string path;
    std::mutex mutex;

    ~Sink()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

DeviceLog::DeviceLog() = default;
DeviceLog::DeviceLog(std::unique_ptr<Sink> sink) : sink_(std::move(sink)) {}
DeviceLog::DeviceLog(DeviceLog&&) noexcept = default;
DeviceLog& DeviceLog::operator=(DeviceLog&&) noexcept = default;
DeviceLog::~DeviceLog() = default;

foundation::Result<DeviceLog> DeviceLog::open(const std::filesystem::path& file)
{
    // O_TRUNC empties a log left by an earlier run, O_APPEND puts every write at the current end,
    // and O_CLOEXEC keeps the descriptor from programs the process starts.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return foundation::Error::withDescription("NSPOSIXErrorDomain", errno,
                                                  "cannot open the device log " + file.string() + ": " +
                                                      std::strerror(errno));
    }
    auto sink = std::make_unique<Sink>();
    sink->fd = fd;
    sink->path = file.string();
    return DeviceLog(std::move(sink));
}

bool DeviceLog::isRecording() const
{
    return sink_ != nullptr;
}

void DeviceLog::record(std::string_view event, const foundation::Dictionary& fields) const
{
    if (!sink_)
        return;
    foundation::Dictionary object;
    // "event" is set first and any field with that key is skipped below, so no field can replace
    // the event name.
    object.set("event", event);
    for (const auto& [key, value] : fields) {
        if (key != "event")
            object.set(key, value);
    }
    foundation::Result<std::string> json = foundation::toJson(object);
    // Text from outside (a control line, a URL) need not be UTF-8; it is still
    // an effect worth its line. Checked only once the plain write has failed.
    if (!json)
        json = foundation::toJson(withBadTextEscaped(object));
    if (!json) {
        foundation::systemLog("device log: event \"" + std::string(event) +
                              "\" has fields JSON cannot hold: " + json.error().localizedDescription());
        return;
    }
    std::string line = std::move(json.value());
    line += '\n';

    // Only the write is under the lock, not the JSON work; lines from different threads appear in
    // the order in which they acquire it.
    std::lock_guard lock(sink_->mutex);
    const char* data = line.data();
    std::size_t left = line.size();
    // write() may write less than asked; for a 100-byte line, a return of 60 moves data forward 60
    // bytes and the loop writes the remaining 40.
    while (left > 0) {
        ssize_t written = ::write(sink_->fd, data, left);
        // A write interrupted by a signal is retried with the same bytes.
        if (written < 0 && errno == EINTR)
            continue;
        // Any other error, or a return of zero, is reported once; the rest of the line is dropped
        // and record() returns.
        if (written <= 0) {
            foundation::systemLog("device log: cannot write to " + sink_->path + ": " + std::strerror(errno));
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace device
