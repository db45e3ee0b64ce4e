/*
 * Shows a loading view over the classic root view and, once contentDidAppear() is called, removes
 * it on the main queue after the fade delay plus the fade duration; the setters clamp their
 * seconds.
 */
#include "platform/runtime/app/classic_root_view.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/class_registry.h"

#include <cassert>
#include <chrono>
#include <cmath>

namespace runtime {
namespace {

double nonNegative(double seconds)
{
    return seconds > 0 ? seconds : 0; // NaN fails the comparison too
}

std::chrono::steady_clock::duration durationOf(double seconds)
{
    // A year stands for "never": converting a larger (or infinite) count overflows.
    constexpr double kLongest = 365.0 * 24 * 60 * 60;
    // Capping before the cast turns infinity into one year; 90 seconds stays 90 seconds.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::fmin(seconds, kLongest)));
}

} // namespace

void ClassicRootView::setLoadingView(std::shared_ptr<uikit::UIView> view)
{
    assert(dispatch::isMainThread());
    if (view == loadingView_)
        return;
    if (isShowingLoadingView())
        loadingView_->removeFromSuperview();
    loadingView_ = std::move(view);
    // The old view is already off the screen here; once the content has appeared, the new one is
    // only stored.
    if (!loadingView_ || contentHasAppeared_)
        return;
    loadingView_->setFrame(bounds());
    addSubview(loadingView_);
    device::Device::current()->log().record("rootView.loadingViewShown",
                                            {{"loadingView", foundation::classNameOf(*loadingView_)}});
}

void ClassicRootView::setLoadingViewFadeDelay(double seconds)
{
    fadeDelay_ = nonNegative(seconds);
}

void ClassicRootView::setLoadingViewFadeDuration(double seconds)
{
    fadeDuration_ = nonNegative(seconds);
}

bool ClassicRootView::isShowingLoadingView() const
{
    return loadingView_ && loadingView_->superview().get() == this;
}

void ClassicRootView::contentDidAppear()
{
    assert(dispatch::isMainThread());
    if (contentHasAppeared_)
        return;
    contentHasAppeared_ = true;
    if (!isShowingLoadingView())
        return;
    // The timer holds the view weakly, so a root view destroyed before it fires is neither kept
    // alive nor touched.
    std::weak_ptr<ClassicRootView> self = std::static_pointer_cast<ClassicRootView>(shared_from_this());
    double delay = fadeDelay_;
    double duration = fadeDuration_;
    // The delay and duration are copied now: 0.5 s and 0.25 s remove the view 0.75 s later,
    // whatever the setters are given meanwhile.
    dispatch::Queue::main().asyncAfter(durationOf(delay) + durationOf(duration), [self, delay, duration] {
        if (auto view = self.lock())
            view->hideLoadingView(delay, duration);
    });
}

void ClassicRootView::hideLoadingView(double fadeDelay, double fadeDuration)
{
    // Checked again because the loading view may have been replaced or removed while the timer
    // waited.
    if (!isShowingLoadingView())
        return;
    loadingView_->removeFromSuperview();
    device::Device::current()->log().record("rootView.loadingViewHidden",
                                            {{"fadeDelay", fadeDelay}, {"fadeDuration", fadeDuration}});
}

} // namespace runtime
