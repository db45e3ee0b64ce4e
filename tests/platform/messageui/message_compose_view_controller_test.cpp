/*
 * Tests the message composer against a simulated device. canSendText follows the device profile,
 * and presenting a composer logs a show event with its body and each attachment's length and
 * digest. Compose-result lines fed through a control channel deliver a result to the delegate of
 * the composer presented last. RecordingDelegate collects each result and the controller it came
 * from, and can dismiss that controller; the fixture builds composers with such a delegate and
 * returns what each control run wrote to standard error. The tests also check that the delegate is
 * held weakly and that malformed lines are reported by number and change nothing.
 */
#include "platform/messageui/message_compose_view_controller.h"

#include "platform/dispatch/queue.h"
#include "platform/messageui/control_commands.h"
#include "tests/platform/device/temporary_directory.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace messageui {
namespace {

using foundation::Array;
using foundation::Bytes;
using foundation::Dictionary;
using foundation::Value;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records each result, on which thread it came, and dismisses when told to.
class RecordingDelegate : public MFMessageComposeViewControllerDelegate {
public:
    // When dismisses is true, each result also dismisses the controller that sent it, which lets a
    // test walk down a stack of composers.
    explicit RecordingDelegate(bool dismisses) : dismisses_(dismisses) {}

    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController& controller,
                                                         MessageComposeResult result) override
    {
        // This is checked on every result, so a delivery off the main thread fails the test that
        // caused it.
        EXPECT_TRUE(dispatch::isMainThread());
        controllers.push_back(&controller);
        // Results are stored as plain integers so that a test can compare them with numbers such
        // as -1.
        results.push_back(static_cast<std::int64_t>(result));
        if (dismisses_)
            controller.dismissViewControllerAnimated(true, nullptr);
    }

    // Raw pointers are kept only to compare identity with the controller the test presented.
    std::vector<const MFMessageComposeViewController*> controllers;
    std::vector<std::int64_t> results;

private:
    bool dismisses_;
};

class MessageComposeTest : public ::testing::Test {
protected:
    std::shared_ptr<MFMessageComposeViewController> composer(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        auto composer = std::make_shared<MFMessageComposeViewController>();
        // Set before presenting; the composer gets a shared_ptr but keeps the delegate weakly, as
        // TheDelegateIsHeldWeakly checks.
        composer->setMessageComposeDelegate(delegate);
        return composer;
    }

    // Runs control lines through a channel of the test's own, waits until all
    // ran, and answers what the channel reported on standard error.
    std::string control(const std::string& lines)
    {
        // Each call writes a fresh numbered file, such as control-1 and then control-2, so a
        // second run in the same test never reuses the first file.
        const std::filesystem::path file = directory.path() / ("control-" + std::to_string(++controls));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the channel opens it.
        std::ofstream(file) << lines;
        device::ControlChannel channel;
        // The compose-result command is registered on this channel only.
        registerControlCommands(channel);
        bool ended = false;
        ::testing::internal::CaptureStderr();
        foundation::Status started = channel.start(file.string(), [&] { ended = true; });
        EXPECT_TRUE(started);
        // The main queue is served until the end callback sets ended; if start failed the wait is
        // skipped, because ended would never become true.
        EXPECT_TRUE(started && testing_support::serveMainUntil([&] { return ended; }));
        return ::testing::internal::GetCapturedStderr();
    }

    testing_support::TemporaryDirectory directory;
    int controls = 0;
    // This device is in effect for the whole test, and its event log is what the tests inspect.
    SimulatedDevice device;
    // The root presents the composers, and presentation results are read back from it.
    std::shared_ptr<uikit::UIViewController> root = std::make_shared<uikit::UIViewController>();
};

TEST_F(MessageComposeTest, CanSendTextFollowsTheProfile)
{
    EXPECT_TRUE(MFMessageComposeViewController::canSendText());
    // While noTexts lives, its profile applies, so the same static call now answers false.
    SimulatedDevice noTexts(R"({"canSendText": false})");
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());
}

TEST_F(MessageComposeTest, PresentedComposerShowsItsBodyAndAttachments)
{
    const char* sha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    const char* sha256OfNothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    auto full = std::make_shared<MFMessageComposeViewController>();
    full->setBody("Look at this");
    const std::string abc = "abc";
    full->addAttachmentData(Bytes{{abc.begin(), abc.end()}}, "image/png", "pic.png");
    full->addAttachmentData(Bytes{}, "public.plain-text", "empty.txt");
    // Setting the body and attachments logs nothing; the show event appears only on presentation.
    EXPECT_THAT(device.events("messageCompose.show"), IsEmpty()) << "nothing shows before it is presented";

    root->presentViewController(full, true, nullptr);
    auto empty = std::make_shared<MFMessageComposeViewController>();
    // A presented composer may itself present another one, so this empty composer also shows, with
    // no body and no attachments.
    full->presentViewController(empty, false, nullptr);
    // Refused: the root already presents a controller, so nothing appears.
    root->presentViewController(std::make_shared<MFMessageComposeViewController>(), false, nullptr);

    const std::vector<Dictionary> presented = device.events("presentViewController");
    // Only two presentations are logged, full and empty, because the third was refused.
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(*presented[0].find("class"), Value("MFMessageComposeViewController"));
    // Attachments keep their order and carry their byte length, 3 for "abc" and 0 for the empty
    // data; the unset body is logged as a null Value.
    EXPECT_THAT(
        device.events("messageCompose.show"),
        ElementsAre(
            Dictionary{{"event", "messageCompose.show"},
                       {"body", "Look at this"},
                       {"attachments",
                        Array{Dictionary{{"typeIdentifier", "image/png"},
                                         {"filename", "pic.png"},
                                         {"length", 3},
                                         {"sha256", sha256OfAbc}},
                              Dictionary{{"typeIdentifier", "public.plain-text"},
                                         {"filename", "empty.txt"},
                                         {"length", 0},
                                         {"sha256", sha256OfNothing}}}}},
            Dictionary{{"event", "messageCompose.show"}, {"body", Value()}, {"attachments", Array{}}}));
}

TEST_F(MessageComposeTest, ComposeResultReachesTheDelegateOnTheMainThread)
{
    auto delegate = std::make_shared<RecordingDelegate>(false);
    auto shown = composer(delegate);
    root->presentViewController(shown, true, nullptr);

    // An empty answer means no line printed an error; -1 is delivered to the delegate as is, like
    // the named results.
    EXPECT_EQ(control("compose-result 1\ncompose-result 0\ncompose-result 2\n"
                      "compose-result 3\ncompose-result -1\n"),
              "");
    EXPECT_THAT(delegate->results, ElementsAre(1, 0, 2, 3, -1));
    // Every result came from the one composer that was presented.
    EXPECT_THAT(delegate->controllers, testing::Each(shown.get()));
    EXPECT_EQ(root->presentedViewController(), shown) << "the composer never dismisses itself";
    // Only the first finish event is checked; delegate true records that a delegate was present at
    // delivery.
    EXPECT_EQ(device.events("messageCompose.finish")[0],
              (Dictionary{{"event", "messageCompose.finish"}, {"result", 1}, {"delegate", true}}));
}

TEST_F(MessageComposeTest, TheComposerShownLastAnswersAndTheDelegateDismissesIt)
{
    auto lowerDelegate = std::make_shared<RecordingDelegate>(true);
    auto upperDelegate = std::make_shared<RecordingDelegate>(true);
    auto lower = composer(lowerDelegate);
    auto upper = composer(upperDelegate);
    root->presentViewController(lower, false, nullptr);
    lower->presentViewController(upper, false, nullptr);

    // Only the topmost composer, upper, answers; its delegate dismisses it, which leaves lower on
    // top.
    EXPECT_EQ(control("compose-result 1\n"), "");
    EXPECT_THAT(upperDelegate->results, ElementsAre(1));
    EXPECT_THAT(lowerDelegate->results, IsEmpty());
    EXPECT_EQ(lower->presentedViewController(), nullptr);

    // Lower is now the topmost composer, and its dismissal leaves the root with nothing presented.
    EXPECT_EQ(control("compose-result 0\n"), "");
    EXPECT_THAT(lowerDelegate->results, ElementsAre(0));
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // With nothing on screen the command fails with a message and logs no finish event, so only
    // two events remain.
    EXPECT_THAT(control("compose-result 2\n"), HasSubstr("compose-result: no message composer is on screen"));
    EXPECT_EQ(device.events("messageCompose.finish").size(), 2u);
}

TEST_F(MessageComposeTest, TheDelegateIsHeldWeakly)
{
    auto delegate = std::make_shared<RecordingDelegate>(true);
    auto shown = composer(delegate);
    root->presentViewController(shown, false, nullptr);
    // Dropping the only strong reference destroys the delegate, since the composer holds it
    // weakly.
    delegate.reset();

    EXPECT_EQ(control("compose-result 1\n"), "");
    // With no delegate, nothing dismisses the composer, and the finish event records delegate
    // false.
    EXPECT_EQ(root->presentedViewController(), shown);
    EXPECT_THAT(device.events("messageCompose.finish"),
                ElementsAre(Dictionary{{"event", "messageCompose.finish"}, {"result", 1}, {"delegate", false}}));
}

TEST_F(MessageComposeTest, BadComposeResultsAreReportedAndChangeNothing)
{
    auto delegate = std::make_shared<RecordingDelegate>(true);
    root->presentViewController(composer(delegate), false, nullptr);

    // There are five malformed lines: no argument, a word, two arguments, a fraction, and a number
    // too large for a 64-bit integer.
    const std::string errors = control("compose-result\ncompose-result sent\ncompose-result 1 2\ncompose-result 1.5\n"
                                       "compose-result 99999999999999999999\n");
    for (int line = 1; line <= 5; ++line)
        EXPECT_THAT(errors, HasSubstr("control line " + std::to_string(line) + " of"));
    EXPECT_THAT(errors, HasSubstr("usage: compose-result N"));
    EXPECT_THAT(delegate->results, IsEmpty());
    EXPECT_THAT(device.events("messageCompose.finish"), IsEmpty());
    EXPECT_NE(root->presentedViewController(), nullptr);
}

} // namespace
} // namespace messageui
