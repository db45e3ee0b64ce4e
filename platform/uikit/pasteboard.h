#pragma once
// The general pasteboard: what the user copied, shared by every application on
// the device. Its contents are a list of items, each a dictionary from a type
// identifier (or a key the reading application agrees on) to text or bytes,
// with the options they were put there with.
//
// Each change shows in the device log:
//   {"event":"pasteboard.setItems","items":[{KEY: VALUE, ...}, ...],"options":OPTIONS}
//   {"event":"pasteboard.setString","string":TEXT|null}
// where a text VALUE is the text itself and bytes are {"length":N,"sha256":HEX,
// "imageFormat":"png"|"jpeg"|"gif"|"bmp"|null}, and OPTIONS holds
// "expirationDate" (seconds since 1970) and "localOnly" when they were given.
// The control command "pasteboard" (pasteboard_commands.h) logs the contents.
// The options are only shown: items do not expire, and there are no other
// devices to keep them from.
//
// Threading: main thread only, like the rest of UIKit.

#include "platform/foundation/value.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace uikit {

// The type identifier under which setString puts its text.
inline constexpr const char* UTTypeUTF8PlainText = "public.utf8-plain-text";

using UIPasteboardValue = std::variant<std::string, foundation::Bytes>;
using UIPasteboardItem = std::map<std::string, UIPasteboardValue>;

struct UIPasteboardOptions {
    // None: the items stay until they are replaced.
    std::optional<foundation::Date> expirationDate;
    // True: the items are not offered to the user's other devices.
    bool localOnly = false;
};

class UIPasteboard {
public:
    static UIPasteboard& generalPasteboard();

    const std::vector<UIPasteboardItem>& items() const { return items_; }
    // Replaces the contents.
    void setItems(std::vector<UIPasteboardItem> items, UIPasteboardOptions options);

    // The first item's text under UTTypeUTF8PlainText; none when there is none.
    std::optional<std::string> string() const;
    // Replaces the contents with one item holding `text` under
    // UTTypeUTF8PlainText, with no options; none leaves the pasteboard empty.
    void setString(std::optional<std::string> text);

    // The contents as the device log shows them: {"items":[...],"options":{...}}.
    foundation::Dictionary describeContents() const;

private:
    UIPasteboard() = default;

    std::vector<UIPasteboardItem> items_;
    UIPasteboardOptions options_;
};

} // namespace uikit
