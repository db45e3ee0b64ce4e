/*
 * Handles the three ad control commands. Each handler checks its word count, turns the first word
 * into a live banner through AdBannerView::bannerNumbered, checks any sizes, then calls the
 * banner's receiveAppEvent, changeAdSize or recordImpression. Failures come back as errors in one
 * domain: code 1 for usage, 2 for a bad banner number, 3 for a missing banner and 4 for a bad
 * size. The channel logs each failure against the command's line and moves on.
 * registerControlCommands binds the command names to these handlers.
 */
#include "platform/adserving/control_commands.h"

#include "platform/adserving/ad_banner_view.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

namespace adserving {
namespace {

inline constexpr const char* kControlErrorDomain = "AdServingControlErrorDomain";

foundation::Error problem(std::int64_t code, const std::string& text)
{
    return foundation::Error::withDescription(kControlErrorDomain, code, text);
}

foundation::Error usage(const std::string& text)
{
    return problem(1, "usage: " + text);
}

// The live banner numbered by `word`, or why there is none.
foundation::Result<std::shared_ptr<AdBannerView>> banner(const std::string& word)
{
    // The whole word must parse as a decimal integer of at least 1, so "0", "-2", "2x" and a
    // number too big for int64 are all code 2.
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size() || number < 1)
        return problem(2, "\"" + word + "\" is not a banner number");
    // A number that parses but names no banner that is still alive is code 3.
    if (std::shared_ptr<AdBannerView> found = AdBannerView::bannerNumbered(number))
        return found;
    return problem(3, "there is no banner " + word);
}

// A width or height in points: a finite number, not negative.
std::optional<double> points(const std::string& word)
{
    double value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Rejects trailing text ("12pt"), "nan", "inf" and negative values, so a banner never gets a
    // size it cannot hold.
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

foundation::Status appEvent(const device::ControlCommand& command)
{
    // The words exclude the command name, so "ad-event 3 click" has two words: the banner number
    // and the event name.
    if (command.words.size() < 2)
        return usage("ad-event N NAME [INFO]");
    auto target = banner(command.words[0]);
    if (!target)
        return target.error();
    // The info text skips the banner number and the event name, and keeps the rest of the line
    // with its inner spacing: "ad-event 3 click a  b" gives "a  b".
    const std::string_view info = command.restAfter(2);
    // An empty rest means the creative sent no info, so the delegate gets nullopt rather than an
    // empty string.
    target.value()->receiveAppEvent(command.words[1], info.empty() ? std::nullopt : std::optional<std::string>(info));
    return foundation::Done{};
}

foundation::Status resize(const device::ControlCommand& command)
{
    if (command.words.size() != 3)
        return usage("ad-resize N WIDTH HEIGHT");
    auto target = banner(command.words[0]);
    if (!target)
        return target.error();
    std::optional<double> width = points(command.words[1]);
    std::optional<double> height = points(command.words[2]);
    // Both words are named in the message because either one may be the bad one.
    if (!width || !height)
        return problem(4, "\"" + command.words[1] + " " + command.words[2] + "\" is not a size in points");
    target.value()->changeAdSize(adSizeFromCGSize({*width, *height}));
    return foundation::Done{};
}

foundation::Status impression(const device::ControlCommand& command)
{
    if (command.words.size() != 1)
        return usage("ad-impression N");
    auto target = banner(command.words[0]);
    if (!target)
        return target.error();
    target.value()->recordImpression();
    return foundation::Done{};
}

} // namespace

// The channel refuses a name that is already registered, so calling this twice on one channel
// throws at the second call.
void registerControlCommands(device::ControlChannel& channel)
{
    channel.registerCommand("ad-event", device::ControlChannel::CommandHandler(appEvent));
    channel.registerCommand("ad-resize", device::ControlChannel::CommandHandler(resize));
    channel.registerCommand("ad-impression", device::ControlChannel::CommandHandler(impression));
}

} // namespace adserving
