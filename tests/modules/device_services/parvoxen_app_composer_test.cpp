// ParvoxenApp's message composer through the runtime: what the composer shows
// for each config, the refusals, and the user's outcome printed and dismissed.

#include "tests/modules/device_services/device_services_test_support.h"

#include "platform/foundation/sha256.h"
#include "platform/uikit/application.h"
#include "platform/uikit/png_representation.h"
#include "platform/uikit/window.h"
#include "tests/platform/foundation/file_contents.h"
#include "tests/platform/uikit/image_fixtures.h"
#include "tests/platform/uikit/uikit_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace parvoxen::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using messageui::MessageComposeResult;
using messageui::MFMessageComposeViewController;
using uikit::tests::SimulatedDevice;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Application delegate that only stores the window it is given and hands it back, so a test can
// give the shared application a window with a presenting root controller, swap in a bare window,
// or drop the delegate altogether.
class WindowedDelegate : public uikit::UIApplicationDelegate {
public:
    std::shared_ptr<uikit::UIWindow> window() const override { return window_; }
    void setWindow(std::shared_ptr<uikit::UIWindow> window) override { window_ = std::move(window); }

private:
    // Null until setWindow is called; the fixture's constructor sets it before installing the
    // delegate.
    std::shared_ptr<uikit::UIWindow> window_;
};

// The application's delegate has a window whose root controller presents the
// composers; a JPEG photograph and a text file lie in the device's directory.
class ParvoxenAppComposerTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so root and delegate already exist when the window
    // is wired up; both files are written here, before any test asks the module to read them.
    ParvoxenAppComposerTest()
    {
        auto window = std::make_shared<uikit::UIWindow>();
        window->setRootViewController(root);
        delegate->setWindow(window);
        uikit::UIApplication::sharedApplication().setDelegate(delegate);

        // A 64 by 48 RGB picture encoded with 4:2:0 chroma subsampling at quality 90, so the
        // module gets a real JPEG to decode.
        const uikit::tests::Encoded jpeg = uikit::tests::jpegOf(uikit::tests::photoPixels(64, 48, 3), 64, 48,
                                                                TJPF_RGB, TJSAMP_420, 90);
        // Binary mode keeps the encoded bytes unchanged; the temporary stream closes at the end of
        // the statement, so the file is complete on disk at once.
        std::ofstream(photo(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                       static_cast<std::streamsize>(jpeg.size()));
        // Readable text that no image decoder accepts, for the refusal that quotes this path.
        std::ofstream(notAPicture()) << "no picture here";
    }
    // The shared application outlives the fixture, so the delegate is removed and the next test
    // does not start with this one's window.
    ~ParvoxenAppComposerTest() override { uikit::UIApplication::sharedApplication().setDelegate(nullptr); }

    std::string photo() const { return (directory.path() / "photo.jpg").string(); }
    std::string notAPicture() const { return (directory.path() / "notes.txt").string(); }

    // The attachment the composer shows for the photograph: its PNG form.
    Dictionary photoAttachment() const
    {
        // Decodes the JPEG and re-encodes it as PNG, so length and hash describe PNG bytes; the
        // filename is always pic.png whatever the source file is called.
        std::optional<uikit::UIImage> image = uikit::UIImage::imageWithContentsOfFile(photo());
        std::optional<foundation::Bytes> png = image ? uikit::UIImagePNGRepresentation(*image) : std::nullopt;
        // Non-fatal: on failure the dictionary carries length 0 and an empty hash, so the
        // comparison in the test fails instead of the fixture stopping.
        EXPECT_TRUE(png);
        return {{"typeIdentifier", "image/png"},
                {"filename", "pic.png"},
                {"length", png ? png->data.size() : 0},
                {"sha256", png ? foundation::sha256Hex(*png) : ""}};
    }

    testing_support::TemporaryDirectory directory;
    // Default profile; its event log records every composer shown and every presentation, and is
    // never cleared between cases.
    SimulatedDevice device;
    std::shared_ptr<WindowedDelegate> delegate = std::make_shared<WindowedDelegate>();
    // The controller the module presents on; its presentedViewController tells what is on screen.
    std::shared_ptr<uikit::UIViewController> root = std::make_shared<uikit::UIViewController>();
};

TEST_F(ParvoxenAppComposerTest, ComposesTheBodyAndThePictureAsPngAndAnswersOk)
{
    struct Case {
        std::string config;
        Value body;
        Array attachments;
    };
    // An empty config shows a null body and no attachments; a number becomes its text, 42.5 giving
    // "42.5"; explicit nulls act as if the keys were absent; only a url yields an attachment.
    const std::vector<Case> cases = {
        {"{}", Value(), {}},
        {"{message: 'See you at 8'}", "See you at 8", {}},
        {"{message: 42.5}", "42.5", {}},
        {"{message: null, url: null}", Value(), {}},
        {"{message: 'Look', url: '" + photo() + "'}", "Look", {photoAttachment()}},
    };
    AppScript script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // Events pile up on the shared device across cases, so each case expects exactly one show
        // event more than this count.
        const std::size_t shownBefore = device.events("messageCompose.show").size();
        // The promise resolves "ok" as soon as the composer is presented, while it is still on
        // screen.
        EXPECT_EQ(script.resolved("m.shareToIMessage(" + c.config + ")"), Value("ok"));
        const std::vector<Dictionary> shown = device.events("messageCompose.show");
        ASSERT_THAT(shown, SizeIs(shownBefore + 1));
        EXPECT_EQ(shown.back(), (Dictionary{{"event", "messageCompose.show"}, {"body", c.body},
                                            {"attachments", c.attachments}}));
        // Dismissed without animation and without a callback, so the next case presents onto a
        // root with nothing presented.
        EXPECT_NE(std::dynamic_pointer_cast<MFMessageComposeViewController>(root->presentedViewController()), nullptr);
        root->dismissViewControllerAnimated(false, nullptr);
    }
    // The raw JPEG bytes hash differently from the attached PNG, showing the attachment is the
    // re-encoded picture.
    const std::string jpeg = testing_support::fileContents(photo());
    const foundation::Bytes fileBytes{{jpeg.begin(), jpeg.end()}};
    EXPECT_NE(*photoAttachment().find("sha256"), Value(foundation::sha256Hex(fileBytes)))
        << "the file's own bytes are never attached";
}

// Every refusal rejects with the module's own domain and code, nativeCode 400 and empty userInfo,
// and nothing reaches the screen.
TEST_F(ParvoxenAppComposerTest, RefusesWhatCannotBeComposedAndShowsNothing)
{
    struct Case {
        std::string profile;
        std::string config;
        std::string message;
    };
    // Booleans and arrays are refused as messages although numbers are accepted; a numeric url is
    // taken as the path "5" while an object url is refused by type; empty, non-image and missing
    // paths share one message quoting the path.
    const std::vector<Case> cases = {
        {R"({"canSendText": false})", "{message: 'Hi'}", "iMessage not available"},
        {"{}", "{message: true}", "The message must be text, not a boolean"},
        {"{}", "{message: ['Hi']}", "The message must be text, not an array"},
        {"{}", "{url: {path: '/tmp/pic.png'}}", "The url must be the path of an image file, not an object"},
        {"{}", "{url: 5}", "No image can be read from \"5\""},
        {"{}", "{url: ''}", "No image can be read from \"\""},
        {"{}", "{message: 'Hi', url: '" + notAPicture() + "'}", "No image can be read from \"" + notAPicture() + "\""},
        {"{}", "{url: '" + photo() + ".missing'}", "No image can be read from \"" + photo() + ".missing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        // A fresh device per case carries the profile, here only whether text can be sent; the
        // events checked below are this device's.
        SimulatedDevice profiled(c.profile);
        AppScript script;
        EXPECT_EQ(script.rejected("m.shareToIMessage(" + c.config + ")"),
                  (Dictionary{{"name", "Error"},
                              {"code", "ParvoxenAppNative"},
                              {"message", c.message},
                              {"domain", "ParvoxenAppNative"},
                              {"nativeCode", 400},
                              {"userInfo", Dictionary{}}}));
        EXPECT_THAT(profiled.events("presentViewController"), IsEmpty());
        // Checked on the fixture's root as well as in the event log.
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

// Presentation needs the delegate's window and its root controller; when either is missing the
// call still resolves "ok" but nothing is shown.
TEST_F(ParvoxenAppComposerTest, WithoutAWindowNothingIsShownAndTheAnswerIsStillOk)
{
    AppScript script;
    // A fresh window has no root controller.
    delegate->setWindow(std::make_shared<uikit::UIWindow>());
    EXPECT_EQ(script.resolved("m.shareToIMessage({message: 'no root controller'})"), Value("ok"));
    // Next, no delegate at all.
    uikit::UIApplication::sharedApplication().setDelegate(nullptr);
    EXPECT_EQ(script.resolved("m.shareToIMessage({message: 'no delegate'})"), Value("ok"));
    EXPECT_THAT(device.events("presentViewController"), IsEmpty());
    EXPECT_THAT(device.events("messageCompose.show"), IsEmpty());
}

// Each finish dismisses the composer; four results print only three lines, so one of them ends
// without a line while still dismissing.
TEST_F(ParvoxenAppComposerTest, TheOutcomeIsPrintedAndTheComposerDismissed)
{
    AppScript script;
    // Captures standard output until restore, which must come before reading it.
    runtime::tests::CapturedOutput output;
    for (std::int64_t result : {0, 1, 2, 3}) {
        SCOPED_TRACE(result);
        EXPECT_EQ(script.resolved("m.shareToIMessage({message: 'outcome'})"), Value("ok"));
        ASSERT_NE(root->presentedViewController(), nullptr);
        // Drives the on-screen composer to finish with the given result; true means there was one
        // to finish.
        EXPECT_TRUE(MFMessageComposeViewController::finishComposerOnScreen(static_cast<MessageComposeResult>(result)));
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    output.restore();
    EXPECT_EQ(output.standardOutput(), "Mail cancelled\nMail sent\nMail sent failure\n");
    // One dismissal per result, including the one that printed nothing.
    EXPECT_THAT(device.events("dismissViewController"), SizeIs(4));
    // Each finish event records that the composer had a delegate to report to.
    for (const Dictionary& finished : device.events("messageCompose.finish"))
        EXPECT_EQ(*finished.find("delegate"), Value(true));
}

} // namespace
} // namespace parvoxen::tests
