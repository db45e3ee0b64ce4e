/*
 * Keeps, on the main thread, a list of composers that have appeared, so that a compose-result
 * command can find the one to end. viewDidAppear logs the composer's contents and moves it to the
 * newest end of that list. finishComposerOnScreen walks the list from the newest and calls the
 * delegate of the first composer still presented. Loading this file registers the command on the
 * shared channel.
 */
#include "platform/messageui/message_compose_view_controller.h"

#include "platform/device/device.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/sha256.h"
#include "platform/messageui/control_commands.h"

#include <cassert>
#include <utility>

namespace messageui {
namespace {

inline constexpr const char* kComposerErrorDomain = "MessageComposeErrorDomain";

// The composers that have appeared, oldest first. Main thread only.
std::vector<std::weak_ptr<MFMessageComposeViewController>>& shownComposers()
{
    // Holds weak references, so a destroyed composer drops out without being removed; dead entries
    // are pruned each time a composer appears.
    static std::vector<std::weak_ptr<MFMessageComposeViewController>> composers;
    return composers;
}

// The host's control channel offers compose-result in every program that uses
// the composer, which always links this file.
[[maybe_unused]] const bool controlCommandsRegistered = [] {
    registerControlCommands(device::ControlChannel::shared());
    return true;
}();

} // namespace

bool MFMessageComposeViewController::canSendText()
{
    return device::Device::current()->profile().boolean("canSendText");
}

void MFMessageComposeViewController::setMessageComposeDelegate(
    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate)
{
    assert(dispatch::isMainThread());
    delegate_ = std::move(delegate);
}

void MFMessageComposeViewController::setBody(std::string body)
{
    assert(dispatch::isMainThread());
    body_ = std::move(body);
}

void MFMessageComposeViewController::addAttachmentData(foundation::Bytes data, std::string typeIdentifier,
                                                       std::string filename)
{
    assert(dispatch::isMainThread());
    attachments_.push_back({std::move(data), std::move(typeIdentifier), std::move(filename)});
}

void MFMessageComposeViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    foundation::Array attachments;
    for (const Attachment& attachment : attachments_) {
        // Only the length and a SHA-256 of each attachment's bytes are logged, never the bytes
        // themselves.
        attachments.push_back(foundation::Dictionary{
            {"typeIdentifier", attachment.typeIdentifier},
            {"filename", attachment.filename},
            {"length", attachment.data.data.size()},
            {"sha256", foundation::sha256Hex(attachment.data)},
        });
    }
    device::Device::current()->log().record(
        "messageCompose.show",
        {{"body", body_ ? foundation::Value(*body_) : foundation::Value()}, {"attachments", std::move(attachments)}});

    auto self = std::static_pointer_cast<MFMessageComposeViewController>(shared_from_this());
    auto& shown = shownComposers();
    // Removing this composer along with the dead entries before appending it means one that
    // appears again moves to the newest place instead of being listed twice.
    std::erase_if(shown, [&](const std::weak_ptr<MFMessageComposeViewController>& composer) {
        std::shared_ptr<MFMessageComposeViewController> alive = composer.lock();
        return !alive || alive == self;
    });
    shown.push_back(self);
}

foundation::Status MFMessageComposeViewController::finishComposerOnScreen(MessageComposeResult result)
{
    assert(dispatch::isMainThread());
    auto& shown = shownComposers();
    std::shared_ptr<MFMessageComposeViewController> composer;
    // Newest first, skipping composers that are dead or no longer presented; the list is left
    // unchanged, so an ended composer still on screen would be chosen again.
    for (auto it = shown.rbegin(); it != shown.rend() && !composer; ++it) {
        std::shared_ptr<MFMessageComposeViewController> candidate = it->lock();
        if (candidate && candidate->presentingViewController())
            composer = std::move(candidate);
    }
    if (!composer)
        return foundation::Error::withDescription(kComposerErrorDomain, 1, "no message composer is on screen");

    // The composer is held by a shared pointer for the whole call, which keeps it alive while the
    // delegate handles the result.
    std::shared_ptr<MFMessageComposeViewControllerDelegate> delegate = composer->delegate_.lock();
    device::Device::current()->log().record(
        "messageCompose.finish", {{"result", static_cast<std::int64_t>(result)}, {"delegate", delegate != nullptr}});
    if (delegate)
        delegate->messageComposeViewControllerDidFinishWithResult(*composer, result);
    return foundation::Done{};
}

} // namespace messageui
