// ParvoxenApp: a text message with an optional body and picture, in the
// platform's composer, and the composer's outcome.

#include "modules/device_services/parvoxen_app.h"

#include "platform/runtime/engine/script_output.h"
#include "platform/runtime/modules/argument_conversion.h"
#include "platform/runtime/views/dictionary_entry.h"
#include "platform/uikit/application.h"
#include "platform/uikit/image.h"
#include "platform/uikit/png_representation.h"
#include "platform/uikit/window.h"

#include <utility>
#include <variant>

namespace parvoxen {
namespace {

using messageui::MessageComposeResult;
using messageui::MFMessageComposeViewController;

// This code, in the domain_ domain, is carried by the error attached to every rejection of
// shareToIMessage.
constexpr std::int64_t kComposerErrorCode = 400;

// Each field stays empty when config left that part out or set it to null.
struct MessageContents {
    std::optional<std::string> body;
    std::optional<foundation::Bytes> picturePng;
};

// What `config` asks for, or why it cannot be composed. A null entry counts as
// absent. Whatever the picture's format, it travels as PNG.
std::variant<MessageContents, std::string> messageContentsOf(const foundation::Dictionary& config)
{
    MessageContents contents;
    // Both a missing key and an explicit null are skipped. Any other value must convert to text,
    // or the whole request fails; for example, {message: 5} rejects with a text that names the
    // value's kind.
    if (const foundation::Value* message = config.find("message"); message && !message->isNull()) {
        contents.body = runtime::entryText(config, "message");
        if (!contents.body)
            return std::string("The message must be text, not ") + runtime::describeKind(*message);
    }
    if (const foundation::Value* url = config.find("url"); url && !url->isNull()) {
        const std::optional<std::string> path = runtime::entryText(config, "url");
        if (!path)
            return std::string("The url must be the path of an image file, not ") + runtime::describeKind(*url);
        // The picture is read and re-encoded synchronously on the calling thread, before any
        // composer exists.
        const std::optional<uikit::UIImage> image = uikit::UIImage::imageWithContentsOfFile(*path);
        if (!image)
            return "No image can be read from \"" + *path + "\"";
        contents.picturePng = uikit::UIImagePNGRepresentation(*image);
        if (!contents.picturePng)
            return "The image in \"" + *path + "\" cannot be encoded as PNG";
    }
    return contents;
}

// The application delegate's window's root view controller, if all are there.
std::shared_ptr<uikit::UIViewController> rootViewController()
{
    // Any link in the chain may be missing, and a null at any level yields null instead of being
    // dereferenced.
    const std::shared_ptr<uikit::UIApplicationDelegate> delegate = uikit::UIApplication::sharedApplication().delegate();
    const std::shared_ptr<uikit::UIWindow> window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

} // namespace

void ParvoxenApp::shareToIMessage(const foundation::Dictionary& config, runtime::PromiseResolve resolve,
                                  runtime::PromiseReject reject)
{
    // Every rejection below attaches this one error object; only the message text differs between
    // them.
    const foundation::Error composerError(domain_, kComposerErrorCode);
    if (!MFMessageComposeViewController::canSendText()) {
        reject(domain_, "iMessage not available", composerError);
        return;
    }
    // Read before a composer exists: a rejected call shows nothing.
    std::variant<MessageContents, std::string> contents = messageContentsOf(config);
    // The problem text becomes the rejection message word for word.
    if (const std::string* problem = std::get_if<std::string>(&contents)) {
        reject(domain_, *problem, composerError);
        return;
    }
    MessageContents& message = std::get<MessageContents>(contents);

    auto composer = std::make_shared<MFMessageComposeViewController>();
    // The delegate is passed weakly, so the composer reaches this instance only while the instance
    // still exists.
    composer->setMessageComposeDelegate(weak_from_this());
    if (message.body)
        composer->setBody(std::move(*message.body));
    if (message.picturePng)
        composer->addAttachmentData(std::move(*message.picturePng), "image/png", "pic.png");
    // A composer with nowhere to appear is no failure: the call still answers "ok".
    if (const std::shared_ptr<uikit::UIViewController> root = rootViewController())
        root->presentViewController(composer, true, nullptr);
    // The promise resolves once presentation is requested, not when the user sends, so the send
    // outcome reaches only the delegate method below.
    resolve("ok");
}

void ParvoxenApp::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController& controller,
                                                                  MessageComposeResult result)
{
    // The outcome is only printed and never reaches the script, whose promise was already
    // resolved.
    switch (result) {
    case MessageComposeResult::Cancelled:
        runtime::writeLine(runtime::OutputStream::Standard, "Mail cancelled");
        break;
    case MessageComposeResult::Sent:
        runtime::writeLine(runtime::OutputStream::Standard, "Mail sent");
        break;
    case MessageComposeResult::Failed:
        runtime::writeLine(runtime::OutputStream::Standard, "Mail sent failure");
        break;
    }
    // The composer is dismissed whatever the outcome, including values that match none of the
    // cases above.
    controller.dismissViewControllerAnimated(true, nullptr);
}

} // namespace parvoxen
