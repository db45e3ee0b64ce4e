// ParvoxenApp: memory, frame rate, media time, VPN detection, log and reload.

#include "modules/device_services/parvoxen_app.h"

#include "modules/device_services/vpn_interfaces.h"
#include "platform/cfnetwork/proxy_settings.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/escaped_text.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/system_log.h"
#include "platform/quartzcore/media_time.h"
#include "platform/runtime/app/reload.h"

#include <chrono>
#include <limits>
#include <utility>

namespace parvoxen {
namespace {

using runtime::PromiseReject;
using runtime::PromiseResolve;

constexpr auto kFpsSampleDuration = std::chrono::seconds(1);

// Milliseconds with the fraction dropped, saturating from about 24.86 days on.
// The bounds keep the conversion defined whatever the clock says.
std::int32_t wholeMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds < 2147483648.0))
        return std::numeric_limits<std::int32_t>::max();
    if (!(milliseconds > -2147483649.0))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(milliseconds);
}

} // namespace

void ParvoxenApp::getMemoryUsageInMb(PromiseResolve resolve, PromiseReject reject)
{
    kernel::MachTaskBasicInfo info;
    if (taskBasicInfo(info) != kernel::KernReturn::Success) {
        reject("error", "Failed to get memory usage");
        return;
    }
    const std::uint64_t physicalMemory = foundation::ProcessInfo::processInfo().physicalMemory();
    resolve(foundation::Dictionary{{"total", static_cast<std::int64_t>(physicalMemory >> 20)},
                                   {"used", static_cast<std::int64_t>(info.residentSize >> 20)}});
}

void ParvoxenApp::getUiFps(PromiseResolve resolve, PromiseReject)
{
    // One measurement at a time: a call made while another runs starts it over,
    // and each call's completion reports the shared state as it finds it.
    frameCount_ = 0;
    startTime_ = currentMediaTime();
    // The link's frames stop when this instance, which owns it, goes.
    auto link = std::make_unique<quartzcore::CADisplayLink>([this](quartzcore::CADisplayLink&) { tick(); });
    if (displayLink_)
        displayLink_->invalidate();
    displayLink_ = std::move(link);
    displayLink_->addToMainRunLoop();
    dispatch::Queue::main().asyncAfter(kFpsSampleDuration, [self = shared_from_this(), resolve = std::move(resolve)] {
        self->completeFpsSample(resolve);
    });
}

void ParvoxenApp::tick()
{
    ++frameCount_;
}

void ParvoxenApp::completeFpsSample(const PromiseResolve& resolve)
{
    if (displayLink_)
        displayLink_->invalidate();
    displayLink_.reset();
    const double now = currentMediaTime();
    // Over the time measured, not the nominal second.
    resolve(foundation::Dictionary{{"fps", static_cast<double>(frameCount_) / (now - startTime_)}});
}

void ParvoxenApp::getMediaTime(PromiseResolve resolve, PromiseReject)
{
    // The media clock raises no error here, so nothing rejects.
    resolve(wholeMilliseconds(currentMediaTime()));
}

bool ParvoxenApp::isVpnActive() const
{
    return listsVpnInterface(cfnetwork::copySystemProxySettings());
}

void ParvoxenApp::isVpnConnected(PromiseResolve resolve, PromiseReject)
{
    resolve(isVpnActive());
}

void ParvoxenApp::log(const std::string& message)
{
    // The message is data, never a format; escaped, it stays one line.
    foundation::systemLog("NativeParvoxenApp " + foundation::escapingForTerminal(message));
}

void ParvoxenApp::restart(const std::string& reason)
{
    // Inline on the main thread; from any other, waits until it ran there.
    dispatch::syncMain([&] { runReloadCommand(reason); });
}

double ParvoxenApp::currentMediaTime() const
{
    return quartzcore::CACurrentMediaTime();
}

kernel::KernReturn ParvoxenApp::taskBasicInfo(kernel::MachTaskBasicInfo& info) const
{
    return kernel::Task::self().basicInfo(info);
}

void ParvoxenApp::runReloadCommand(const std::string& reason)
{
    runtime::triggerReload(reason);
}

} // namespace parvoxen
