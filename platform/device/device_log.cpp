#include "platform/device/device_log.h"

#include "platform/foundation/json.h"
#include "platform/foundation/system_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace device {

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
    object.set("event", event);
    for (const auto& [key, value] : fields) {
        if (key != "event")
            object.set(key, value);
    }
    foundation::Result<std::string> json = foundation::toJson(object);
    if (!json) {
        foundation::systemLog("device log: event \"" + std::string(event) +
                              "\" has fields JSON cannot hold: " + json.error().localizedDescription());
        return;
    }
    std::string line = std::move(json.value());
    line += '\n';

    std::lock_guard lock(sink_->mutex);
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t written = ::write(sink_->fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            foundation::systemLog("device log: cannot write to " + sink_->path + ": " + std::strerror(errno));
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace device
