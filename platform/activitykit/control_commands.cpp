/*
 * Handlers for the push-token, activity-push and activities control commands. Each checks its
 * words and hands the work to the current ActivityCenter, and the channel reports the Status that
 * comes back. registerControlCommands binds the three command names to these handlers.
 */
#include "platform/activitykit/control_commands.h"

#include "platform/activitykit/activity_center.h"
#include "platform/activitykit/hex.h"

#include <string>
#include <utility>

namespace activitykit {
namespace {

inline constexpr const char* kControlErrorDomain = "ActivityKitControlErrorDomain";

// Code 1 in the control domain, with the expected form of the command after "usage: ".
foundation::Error usage(const std::string& text)
{
    return foundation::Error::withDescription(kControlErrorDomain, 1, "usage: " + text);
}

foundation::Status pushToken(const device::ControlCommand& command)
{
    if (command.words.size() != 2)
        return usage("push-token ID HEX");
    // The token is decoded before the center is asked, so a malformed token is reported as code 2
    // and never reaches the activity; an odd digit count and a non-hexadecimal character both fail
    // here.
    std::optional<foundation::Bytes> token = hexDecode(command.words[1]);
    if (!token)
        return foundation::Error::withDescription(kControlErrorDomain, 2,
                                                  "\"" + command.words[1] +
                                                      "\" is not hexadecimal with two digits per byte");
    return ActivityCenter::current()->issuePushToken(command.words[0], std::move(*token));
}

foundation::Status activityPush(const device::ControlCommand& command)
{
    // The JSON is the raw text after the first word, spaces included, not a second word.
    const std::string_view json = command.restAfter(1);
    if (command.words.empty() || json.empty())
        return usage("activity-push ID JSON");
    return ActivityCenter::current()->receivePush(command.words[0], json);
}

foundation::Status listActivities(const device::ControlCommand& command)
{
    if (!command.words.empty())
        return usage("activities");
    std::shared_ptr<ActivityCenter> center = ActivityCenter::current();
    // The listing goes to the device log, not back through the channel; when the command has no
    // words it always answers Done.
    center->device().log().record("activities", {{"activities", center->describeActivities()}});
    return foundation::Done{};
}

} // namespace

void registerControlCommands(device::ControlChannel& channel)
{
    channel.registerCommand("push-token", device::ControlChannel::CommandHandler(pushToken));
    channel.registerCommand("activity-push", device::ControlChannel::CommandHandler(activityPush));
    channel.registerCommand("activities", device::ControlChannel::CommandHandler(listActivities));
}

} // namespace activitykit
