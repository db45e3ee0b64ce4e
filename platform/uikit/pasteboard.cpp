#include "platform/uikit/pasteboard.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/sha256.h"
#include "platform/uikit/image.h"
#include "platform/uikit/pasteboard_commands.h"

#include <cassert>
#include <utility>

namespace uikit {
namespace {

// The host's control channel offers "pasteboard" in every program that uses
// the pasteboard, which always links this file.
[[maybe_unused]] const bool controlCommandsRegistered = [] {
    registerPasteboardCommands(device::ControlChannel::shared());
    return true;
}();

// Bytes are shown by their size, digest and signature, never copied into the log.
foundation::Value describe(const UIPasteboardValue& value)
{
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    const foundation::Bytes& bytes = std::get<foundation::Bytes>(value);
    const std::optional<ImageFormat> format = imageFormatOf(bytes.data);
    return foundation::Dictionary{
        {"length", bytes.data.size()},
        {"sha256", foundation::sha256Hex(bytes)},
        {"imageFormat", format ? foundation::Value(nameOf(*format)) : foundation::Value()},
    };
}

foundation::Array describe(const std::vector<UIPasteboardItem>& items)
{
    foundation::Array described;
    described.reserve(items.size());
    for (const UIPasteboardItem& item : items) {
        foundation::Dictionary entries;
        for (const auto& [key, value] : item)
            entries.set(key, describe(value));
        described.push_back(std::move(entries));
    }
    return described;
}

foundation::Dictionary describe(const UIPasteboardOptions& options)
{
    foundation::Dictionary described;
    if (options.expirationDate)
        described.set("expirationDate", options.expirationDate->secondsSince1970);
    if (options.localOnly)
        described.set("localOnly", true);
    return described;
}

} // namespace

UIPasteboard& UIPasteboard::generalPasteboard()
{
    assert(dispatch::isMainThread());
    // Never destroyed: work on the main queue may reach it while the process exits.
    static UIPasteboard* const general = new UIPasteboard;
    return *general;
}

void UIPasteboard::setItems(std::vector<UIPasteboardItem> items, UIPasteboardOptions options)
{
    assert(dispatch::isMainThread());
    items_ = std::move(items);
    options_ = options;
    const std::shared_ptr<const device::Device> device = device::Device::current();
    // Digests of large pictures take a while: only for a log that keeps them.
    if (device->log().isRecording())
        device->log().record("pasteboard.setItems", describeContents());
}

std::optional<std::string> UIPasteboard::string() const
{
    assert(dispatch::isMainThread());
    if (items_.empty())
        return std::nullopt;
    auto found = items_.front().find(UTTypeUTF8PlainText);
    if (found == items_.front().end())
        return std::nullopt;
    const std::string* text = std::get_if<std::string>(&found->second);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

void UIPasteboard::setString(std::optional<std::string> text)
{
    assert(dispatch::isMainThread());
    const foundation::Value logged = text ? foundation::Value(*text) : foundation::Value();
    items_.clear();
    options_ = {};
    if (text)
        items_.push_back({{UTTypeUTF8PlainText, std::move(*text)}});
    device::Device::current()->log().record("pasteboard.setString", {{"string", logged}});
}

foundation::Dictionary UIPasteboard::describeContents() const
{
    assert(dispatch::isMainThread());
    return {{"items", describe(items_)}, {"options", describe(options_)}};
}

} // namespace uikit
