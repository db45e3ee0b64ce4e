#pragma once
// What a bid request answers: a bid response on success, an error code on
// failure, and the object that receives the answer.
//
// Threading: the bid loader calls the callback on the client's own bidding
// thread, never the main thread; a callback that needs another thread moves
// there itself.

#include <map>
#include <optional>
#include <string>

namespace headerbidding {

// The failure codes the client reports; the profile's "bidErrorCode" may name any other.
enum BidErrorCode : int {
    kBidNetworkError = 81,
    kBidNetworkTimeout = 82,
    kBidNoFill = 83,
    kBidInternalError = 84,
    kBidRequestError = 85, // no slot, or no application key
};

struct BidResponse {
    // The client's description of the bid.
    std::string bidInfo;
    // Targeting pairs for the ad request, text keys to text values; none when the bid has none.
    std::optional<std::map<std::string, std::string>> customTargeting;
};

class BidCallback {
public:
    virtual ~BidCallback() = default;
    virtual void onSuccess(const BidResponse& response) = 0;
    virtual void onFailure(int errorCode) = 0;
};

} // namespace headerbidding
