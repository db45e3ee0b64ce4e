#pragma once
// The root view of the runtime's classic mode. Besides its background colour it
// may show a loading view (the launch screen, say) in front of the script's
// content until the script's first run is done: the factory then calls
// contentDidAppear(), and after loadingViewFadeDelay() seconds the loading view
// fades out over loadingViewFadeDuration() seconds and is removed. The fade is
// not animated here: the view stays as it is until the end of the fade.
//
// A loading view set before the content appeared is shown at once (added as the
// frontmost subview); one set afterwards is kept but never shown. The device log
// records "rootView.loadingViewShown" and "rootView.loadingViewHidden" (with the
// fade delay and duration).
//
// Own it with a shared_ptr (make_shared), like every view. Threading: main
// thread only; the fade runs on the main queue.

#include "platform/uikit/view.h"

#include <memory>

namespace runtime {

class ClassicRootView : public uikit::UIView {
public:
    ClassicRootView() = default;

    const std::shared_ptr<uikit::UIView>& loadingView() const { return loadingView_; }
    // Replaces the loading view (null: none), taking a shown one off the screen.
    void setLoadingView(std::shared_ptr<uikit::UIView> view);
    // Seconds; a negative or NaN value counts as 0.
    double loadingViewFadeDelay() const { return fadeDelay_; }
    void setLoadingViewFadeDelay(double seconds);
    double loadingViewFadeDuration() const { return fadeDuration_; }
    void setLoadingViewFadeDuration(double seconds);

    // Whether the loading view is on the screen now.
    bool isShowingLoadingView() const;
    bool contentHasAppeared() const { return contentHasAppeared_; }
    // The script's first run is done: starts the fade. Later calls do nothing.
    void contentDidAppear();

private:
    void hideLoadingView(double fadeDelay, double fadeDuration);

    std::shared_ptr<uikit::UIView> loadingView_;
    double fadeDelay_ = 0;
    double fadeDuration_ = 0;
    bool contentHasAppeared_ = false;
};

} // namespace runtime
