#pragma once
// Requests bids on a list of banner slots and answers one callback, on the
// client's own bidding thread (a serial queue of the client's, never the main
// thread).
//
//   headerbidding::BidLoader loader;
//   loader.setSizes({*headerbidding::BannerSlotSize::make(320, 50, "slot-id")});
//   loader.loadAd(callback);          // the loader may go at once
//
// Each request gets a number, from 1 in the order of the process, and shows in
// the device log as "bid.request" (request, appKey, slots [{width, height,
// slotId}], testMode, useGeoLocation, richMediaPolicy). Its answer, in the
// device log and then to the callback:
// - without a slot or without an application key: failure kBidRequestError;
// - when the device profile's "bidErrorCode" is not 0: failure with that code
//   ("bid.failure": request, code);
// - otherwise a response ("bid.response": request, bidInfo, customTargeting)
//   whose bid info is "bid-N" and whose pairs are the profile's "bidTargeting"
//   (each "KEY=VALUE"); none when that list is empty.
// The client's own log (traceLog) tells each request and answer.
//
// Threading: a loader is used from one thread at a time. The callback is held
// weakly: one gone by the time the answer is ready gets none. While it is
// called, the bidding thread holds it; a callback that belongs to another
// thread keeps itself alive in the work it moves there, so that its last
// owner never lets it go on the bidding thread.

#include "platform/headerbidding/banner_slot_size.h"
#include "platform/headerbidding/bid_callback.h"

#include <memory>
#include <vector>

namespace headerbidding {

class BidLoader {
public:
    void setSizes(std::vector<BannerSlotSize> sizes) { sizes_ = std::move(sizes); }

    // Starts a bid request on the slots set now.
    void loadAd(std::weak_ptr<BidCallback> callback) const;

private:
    std::vector<BannerSlotSize> sizes_;
};

} // namespace headerbidding
