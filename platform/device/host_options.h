#pragma once
// The host program's command line, and the device it describes.
//
//   --app DIR           the application bundle (default: the build's demo bundle)
//   --data DIR          the device's data directory, for one host at a time
//                       (default: Device::defaultDataDirectory())
//   --device FILE       the device profile, JSON (default: built in)
//   --control FILE      control commands; "-" is standard input, which is also the
//                       default when standard input is not a terminal
//   --device-log FILE   the device log
//   --launch-url URL    the URL handed over in the launch options
//   --help
//
// Every option is written "--name value" or "--name=value". An unknown option, a
// missing or empty value, an option given twice or a stray argument is an Error
// whose description names the option.
//
// Threading: plain functions of their arguments; any thread. makeDevice() touches
// the file system.

#include "platform/device/device.h"
#include "platform/foundation/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace device {

inline constexpr const char* kHostOptionsErrorDomain = "HostOptionsErrorDomain";

struct HostOptions {
    std::filesystem::path app, data;
    std::optional<std::filesystem::path> deviceProfile, deviceLog;
    std::optional<std::string> control; // a file, or "-" for standard input
    std::optional<std::string> launchURL;
    bool help = false;
};

// argv[0] is the program; the rest are options.
foundation::Result<HostOptions> parseHostOptions(int argc, char** argv);
// The options alone, with the fact the control default depends on passed in.
foundation::Result<HostOptions> parseHostOptions(const std::vector<std::string>& arguments,
                                                 bool standardInputIsTerminal);
std::string hostUsage();

// Loads the profile, creates the data directory when it is missing and takes
// its lock (refused, naming the directory, while another host holds it), removes
// the temporary files that writes cut short left in it, and opens the device
// log. The application directory must exist. Paths become absolute, so a later
// change of working directory does not move them.
foundation::Result<Device> makeDevice(const HostOptions& options);

} // namespace device
