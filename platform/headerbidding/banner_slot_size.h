#pragma once
// One slot of a bid request: a banner size in points and the slot id of the
// placement.
//
// Threading: a plain value.

#include <optional>
#include <string>

namespace headerbidding {

class BannerSlotSize {
public:
    // None for a width or height below 1, or an empty slot id: the client
    // cannot bid on such a slot.
    static std::optional<BannerSlotSize> make(int width, int height, std::string slotId);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& slotId() const { return slotId_; }

    friend bool operator==(const BannerSlotSize&, const BannerSlotSize&) = default;

private:
    BannerSlotSize(int width, int height, std::string slotId)
        : width_(width), height_(height), slotId_(std::move(slotId))
    {
    }

    int width_;
    int height_;
    std::string slotId_;
};

inline std::optional<BannerSlotSize> BannerSlotSize::make(int width, int height, std::string slotId)
{
    if (width < 1 || height < 1 || slotId.empty())
        return std::nullopt;
    return BannerSlotSize(width, height, std::move(slotId));
}

} // namespace headerbidding
