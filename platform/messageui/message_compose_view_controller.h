#pragma once
// The message composer: a screen on which the user writes and sends a text
// message, prepared by the app with a body and attachments.
//
// The app presents it like any view controller. Once it is on screen, its
// contents show in the device log as {"event":"messageCompose.show",
// "body":TEXT|null,"attachments":[{"typeIdentifier","filename","length",
// "sha256"}]} (each attachment's byte count and the SHA-256 of its bytes). The
// user's choice arrives through the control channel ("compose-result N",
// control_commands.h): the composer shown last that is still on screen calls
// its delegate with the result; it never dismisses itself, the delegate does.
// The delegate is held weakly, as on the phone; with none left the result is
// only logged.
//
// Threading: main thread only, like every view controller.

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/uikit/view_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace messageui {

// As the platform numbers them; a result may hold another value too.
enum class MessageComposeResult : std::int64_t {
    Cancelled = 0,
    Sent = 1,
    Failed = 2,
};

class MFMessageComposeViewController;

class MFMessageComposeViewControllerDelegate {
public:
    virtual ~MFMessageComposeViewControllerDelegate() = default;
    // Main thread. The controller stays alive for the call.
    virtual void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController& controller,
                                                                 MessageComposeResult result) = 0;
};

class MFMessageComposeViewController : public uikit::UIViewController {
public:
    // The device profile's "canSendText". Any thread.
    static bool canSendText();

    void setMessageComposeDelegate(std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate);
    void setBody(std::string body);
    void addAttachmentData(foundation::Bytes data, std::string typeIdentifier, std::string filename);

    // The platform's side, as the control channel drives it: the user ends the
    // composer shown last that is still on screen with `result`. An error when
    // no composer is on screen.
    static foundation::Status finishComposerOnScreen(MessageComposeResult result);

protected:
    void viewDidAppear(bool animated) override;

private:
    struct Attachment {
        foundation::Bytes data;
        std::string typeIdentifier;
        std::string filename;
    };

    std::weak_ptr<MFMessageComposeViewControllerDelegate> delegate_;
    std::optional<std::string> body_;
    std::vector<Attachment> attachments_;
};

} // namespace messageui
