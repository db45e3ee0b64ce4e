/*
 * Turns the host's command-line arguments into HostOptions, then turns HostOptions into a Device.
 * Parsing walks the arguments once and looks each option up in a table; each row's store function
 * writes a field and returns a problem text, empty meaning accepted. --help ends parsing at once,
 * and defaults for app, data and control are filled in only after the whole loop. makeDevice()
 * checks the application directory and the profile, creates and locks the data directory, removes
 * stale temporary files, and opens the log last.
 */
#include "platform/device/host_options.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/url.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace device {
namespace {

enum class HostOptionsErrorCode : std::int64_t { BadOption = 1, BadDirectory = 2 };

foundation::Error optionError(const std::string& detail)
{
    // Every option error ends with "(see --help)"; directory errors, from makeDevice(), do not.
    return foundation::Error::withDescription(kHostOptionsErrorDomain,
                                              static_cast<std::int64_t>(HostOptionsErrorCode::BadOption),
                                              detail + " (see --help)");
}

foundation::Error directoryError(const std::string& detail)
{
    return foundation::Error::withDescription(kHostOptionsErrorDomain,
                                              static_cast<std::int64_t>(HostOptionsErrorCode::BadDirectory), detail);
}

// The build can fix the default bundle through PV_DEFAULT_APP_DIR; otherwise it is "bundle" inside
// the executable's directory.
std::filesystem::path defaultApplicationBundle()
{
#ifdef PV_DEFAULT_APP_DIR
    return PV_DEFAULT_APP_DIR;
#else
    return Device::defaultApplicationDirectory() / "bundle";
#endif
}

// Stores a value; answers why it is not acceptable, or empty.
using Store = std::string (*)(HostOptions&, const std::string&);

struct ValueOption {
    std::string_view name;
    Store store;
};

// The lambdas capture nothing, so they convert to the plain Store function pointer. Only
// --launch-url checks its value: a text that does not parse, or parses with an empty scheme, is
// refused.
const std::array<ValueOption, 6> kValueOptions = {{
    {"--app", [](HostOptions& o, const std::string& v) { o.app = v; return std::string(); }},
    {"--data", [](HostOptions& o, const std::string& v) { o.data = v; return std::string(); }},
    {"--device", [](HostOptions& o, const std::string& v) { o.deviceProfile = v; return std::string(); }},
    {"--control", [](HostOptions& o, const std::string& v) { o.control = v; return std::string(); }},
    {"--device-log", [](HostOptions& o, const std::string& v) { o.deviceLog = v; return std::string(); }},
    {"--launch-url",
     [](HostOptions& o, const std::string& v) {
         std::optional<foundation::URL> url = foundation::URL::parse(v);
         if (!url || url->scheme().empty())
             return std::string("must be an absolute URL such as \"myapp://path\"");
         o.launchURL = v;
         return std::string();
     }},
}};

const ValueOption* findValueOption(std::string_view name)
{
    for (const ValueOption& option : kValueOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

} // namespace

foundation::Result<HostOptions> parseHostOptions(int argc, char** argv)
{
    std::vector<std::string> arguments;
    // Index 0, the program name, is skipped.
    for (int index = 1; index < argc; ++index)
        arguments.emplace_back(argv[index]);
    return parseHostOptions(arguments, ::isatty(STDIN_FILENO) == 1);
}

foundation::Result<HostOptions> parseHostOptions(const std::vector<std::string>& arguments,
                                                 bool standardInputIsTerminal)
{
    HostOptions options;
    std::vector<std::string_view> given;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // The split is at the first '=': "--data=/tmp/a=b" gives name "--data" and value
        // "/tmp/a=b". Without '=', substr(0, npos) takes the whole argument as the name.
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const bool inlineValue = equals != std::string::npos;

        // Returns at once with help set: later arguments are not checked, even bad ones, and no
        // defaults are filled in.
        if (name == "--help") {
            if (inlineValue)
                return optionError("--help takes no value");
            options.help = true;
            return options;
        }
        const ValueOption* option = findValueOption(name);
        if (!option) {
            // A lone "-" is reported as a stray argument rather than as an unknown option.
            if (argument.starts_with("-") && argument != "-")
                return optionError("unknown option \"" + std::string(name) + "\"");
            return optionError("unexpected argument \"" + argument + "\"");
        }
        // given holds views of the table's names, which live for the whole process. Repetition is
        // found whatever the form, so "--data a --data=b" is refused.
        for (std::string_view earlier : given) {
            if (earlier == option->name)
                return optionError(std::string(option->name) + " is given twice");
        }
        given.push_back(option->name);

        std::string value;
        if (inlineValue) {
            value = argument.substr(equals + 1);
        } else if (index + 1 < arguments.size() && !arguments[index + 1].starts_with("--")) {
            value = arguments[++index];
        }
        // "--app=" and an option at the end of the line with nothing after it both end here.
        if (value.empty())
            return optionError(std::string(option->name) + " needs a value");
        if (std::string problem = option->store(options, value); !problem.empty())
            return optionError(std::string(option->name) + " \"" + value + "\" " + problem);
    }

    if (options.app.empty())
        options.app = defaultApplicationBundle();
    if (options.data.empty())
        options.data = Device::defaultDataDirectory();
    // "-" becomes the control source only when --control was not given and standard input is not a
    // terminal.
    if (!options.control && !standardInputIsTerminal)
        options.control = "-";
    return options;
}

std::string hostUsage()
{
    // The defaults are worked out at each call, so the text shows the current environment.
    return "usage: parvoxen [options]\n"
           "  --app DIR           the application bundle (default: " +
           defaultApplicationBundle().string() +
           ")\n"
           "  --data DIR          the device's data directory (default: " +
           Device::defaultDataDirectory().string() +
           "),\n"
           "                      for one host at a time\n"
           "  --device FILE       the device profile, a JSON object of settings (default: built in)\n"
           "  --control FILE      control commands, one per line; \"-\" is standard input,\n"
           "                      the default when standard input is not a terminal\n"
           "  --device-log FILE   write the device log, one JSON object per line\n"
           "  --launch-url URL    the URL handed over in the launch options\n"
           "  --help              show this text\n"
           "Each option may also be written --option=value.\n";
}

foundation::Result<Device> makeDevice(const HostOptions& options)
{
    // Everything that can fail without side effects comes first: a bad option
    // neither creates the data directory nor truncates an earlier device log.
    std::error_code error;
    // Made absolute against the current working directory.
    const std::filesystem::path app = std::filesystem::absolute(options.app, error);
    if (error || !std::filesystem::is_directory(app, error))
        return directoryError("the application bundle " + options.app.string() + " is not a directory");

    Profile profile;
    if (options.deviceProfile) {
        // The profile is loaded before anything is written to disk.
        foundation::Result<Profile> loaded = Profile::fromJsonFile(*options.deviceProfile);
        if (!loaded)
            return loaded.error();
        profile = std::move(loaded.value());
    }

    const std::filesystem::path data = std::filesystem::absolute(options.data, error);
    // An existing directory is accepted as it is; create_directories only runs when absolute()
    // succeeded.
    if (!error)
        std::filesystem::create_directories(data, error);
    // The second case covers a path that exists but is not a directory, such as a regular file.
    if (error || !std::filesystem::is_directory(data, error)) {
        return directoryError("cannot use " + options.data.string() + " as the data directory: " +
                              (error ? error.message() : std::string("not a directory")));
    }
    // Before the device log, which a second host with the same options would truncate.
    foundation::Result<DataDirectoryLock> lock = DataDirectoryLock::acquire(data);
    // EWOULDBLOCK is told apart from other failures so that the message can say another host holds
    // the directory.
    if (!lock && lock.error().code() == EWOULDBLOCK)
        return directoryError("the data directory " + options.data.string() + " is in use by another host (" +
                              lock.error().localizedDescription() + ")");
    if (!lock)
        return directoryError("cannot use " + options.data.string() + " as the data directory: " +
                              lock.error().localizedDescription());
    // Only now can no other writer be using them.
    foundation::removeStaleTemporaryFiles(data);

    DeviceLog log;
    if (options.deviceLog) {
        // If the log cannot be opened, the lock is released along with `lock` on this early
        // return.
        foundation::Result<DeviceLog> opened = DeviceLog::open(*options.deviceLog);
        if (!opened)
            return opened.error();
        log = std::move(opened.value());
    }
    // Moving out of the Result hands the lock to the Device, which holds it for as long as the
    // Device lives.
    return Device(std::move(profile), data, app, std::move(log), std::move(lock).value());
}

} // namespace device
