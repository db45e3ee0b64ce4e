#include "platform/quartzcore/media_time.h"

#include <time.h>

namespace quartzcore {

double CACurrentMediaTime()
{
    timespec now{};
    // CLOCK_MONOTONIC cannot fail with a valid address.
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace quartzcore
