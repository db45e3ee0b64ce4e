/*
 * Tests views, colors, windows, the lazy loading of a controller's view and modal presentation.
 * The view tests check subview order, moves between superviews, the refusal of cycles and null,
 * and ownership, where a superview is held weakly and subviews strongly. Window and presentation
 * tests install a SimulatedDevice whose profile gives a 400 by 800.5 screen, so mainScreen()
 * reports that size and events can be read back by name from the device log. Presentation
 * completions are checked only after drainMainQueue(), because they are queued rather than run
 * inside the call.
 */
#include "platform/uikit/view.h"

#include "platform/uikit/application.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace uikit {
namespace {

using Views = std::vector<std::shared_ptr<UIView>>;

// Counts didMoveToSuperview() calls, so a test can tell a real move from a call that changed
// nothing.
class CountingView : public UIView {
public:
    int moves = 0;

protected:
    void didMoveToSuperview() override { ++moves; }
};

// The last element of subviews() is the front, so adding appends and re-adding an existing subview
// moves it to the end.
TEST(ViewTest, AddingAViewMovesItFromItsOldSuperviewToTheFront)
{
    auto first = std::make_shared<UIView>();
    auto second = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>();
    auto b = std::make_shared<CountingView>();
    first->addSubview(a);
    first->addSubview(b);
    EXPECT_EQ(first->subviews(), (Views{a, b}));
    EXPECT_EQ(b->superview(), first);

    second->addSubview(b);
    EXPECT_EQ(first->subviews(), (Views{a}));
    EXPECT_EQ(second->subviews(), (Views{b}));
    EXPECT_EQ(b->superview(), second);

    // a leaves first and is appended behind b in second, giving [b, a] and an empty first.
    second->addSubview(first->subviews()[0]); // an element of the list it leaves
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(second->subviews(), (Views{b, a}));
    second->addSubview(b);
    EXPECT_EQ(second->subviews(), (Views{a, b})) << "re-adding brings it to the front";

    b->removeFromSuperview();
    EXPECT_EQ(second->subviews(), (Views{a}));
    EXPECT_EQ(b->superview(), nullptr);
    b->removeFromSuperview();
    // b moved into first (1), into second (2), was re-added to second (3) and was removed (4); the
    // second removeFromSuperview finds no superview and sends no notice.
    EXPECT_EQ(b->moves, 4) << "one notice per move, none when nothing changed";
}

// Each refused call would make a view its own ancestor (grandchild adopting root, child adopting
// itself) or add nothing, and must leave every link as it was.
TEST(ViewTest, ACycleOrANullViewIsRefusedAndTheHierarchyStays)
{
    auto root = std::make_shared<UIView>();
    auto child = std::make_shared<UIView>();
    auto grandchild = std::make_shared<UIView>();
    root->addSubview(child);
    child->addSubview(grandchild);

    grandchild->addSubview(root);
    child->addSubview(child);
    child->addSubview(nullptr);
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_EQ(root->subviews(), (Views{child}));
    EXPECT_EQ(child->subviews(), (Views{grandchild}));
    EXPECT_TRUE(grandchild->subviews().empty());
    EXPECT_TRUE(grandchild->isDescendantOfView(*root));
    EXPECT_FALSE(root->isDescendantOfView(*grandchild));
}

// Only parent holds kept strongly, so kept dies with parent at the end of the block, while child
// survives through the test's pointer and reads a null superview.
TEST(ViewTest, ASuperviewIsHeldWeaklyAndSubviewsStrongly)
{
    auto child = std::make_shared<UIView>();
    std::weak_ptr<UIView> watched;
    {
        auto parent = std::make_shared<UIView>();
        auto kept = std::make_shared<UIView>();
        parent->addSubview(child);
        parent->addSubview(kept);
        watched = kept;
    }
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(watched.expired());
}

TEST(ViewTest, PropertiesKeepWhatIsSet)
{
    // The frame has origin (10, 20) and size 30 by 40; bounds keep the size at origin (0, 0).
    UIView view(CGRect{{10, 20}, {30, 40}});
    EXPECT_EQ(view.bounds(), (CGRect{{0, 0}, {30, 40}}));
    EXPECT_FALSE(view.backgroundColor());
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.alpha(), 1.0);
    view.setBackgroundColor(UIColor(0.1, 0.2, 0.3, 0.4));
    view.setHidden(true);
    view.setAlpha(0.25);
    view.setTag(-7);
    EXPECT_EQ(view.backgroundColor(), UIColor(0.1, 0.2, 0.3, 0.4));
    EXPECT_TRUE(view.isHidden());
    EXPECT_EQ(view.alpha(), 0.25);
    EXPECT_EQ(view.tag(), -7);
}

// Equality is not decided by red and alpha alone: the system background has red 1 and alpha 1 yet
// differs from white, which equals UIColor(1, 1, 1, 1).
TEST(ColorTest, SystemBackgroundIsWhiteInTheLightAppearanceButNotWhite)
{
    UIColor background = UIColor::systemBackgroundColor();
    EXPECT_EQ(background.red(), 1.0);
    EXPECT_EQ(background.alpha(), 1.0);
    EXPECT_NE(background, UIColor::whiteColor());
    EXPECT_EQ(background, UIColor::systemBackgroundColor());
    EXPECT_EQ(UIColor::whiteColor(), UIColor(1, 1, 1, 1));
    EXPECT_NE(UIColor::whiteColor(), UIColor(1, 1, 1, 0.5));
}

// The fractional height 800.5 checks that the screen size reaches bounds and the log unrounded.
class WindowTest : public testing::Test {
protected:
    tests::SimulatedDevice device{R"({"screenWidth": 400, "screenHeight": 800.5})"};
};

TEST_F(WindowTest, MakeKeyAndVisibleShowsTheRootViewAndLogsTheScreenFrame)
{
    EXPECT_EQ(UIScreen::mainScreen().bounds(), (CGRect{{0, 0}, {400, 800.5}}));
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    auto controller = std::make_shared<UIViewController>();
    window->setRootViewController(controller);
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->isKeyWindow());
    // Attaching a root controller to a hidden window does not load the controller's view.
    EXPECT_FALSE(controller->isViewLoaded()) << "a hidden window does not need the view yet";

    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), window);
    // Showing the window loads the root view and makes it the window's only subview, filling the
    // window's bounds.
    EXPECT_EQ(window->subviews(), (Views{controller->view()}));
    EXPECT_EQ(controller->view()->frame(), window->bounds());
    EXPECT_EQ(controller->view()->window(), window);

    // makeKeyAndVisible logs one event holding the frame as x, y, width and height, plus the root
    // controller's class name.
    std::vector<foundation::Dictionary> logged = device.events("window.makeKeyAndVisible");
    ASSERT_EQ(logged.size(), 1u);
    const foundation::Dictionary* frame = logged[0].find("frame")->asDictionary();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->find("x")->asNumber(), 0);
    EXPECT_EQ(frame->find("y")->asNumber(), 0);
    EXPECT_EQ(frame->find("width")->asNumber(), 400);
    EXPECT_EQ(frame->find("height")->asNumber(), 800.5);
    EXPECT_EQ(*logged[0].find("rootViewController"), foundation::Value("UIViewController"));

    // A window built without a frame can still become key, and doing so takes key status from the
    // first.
    auto other = std::make_shared<UIWindow>();
    other->makeKeyAndVisible();
    EXPECT_TRUE(other->isKeyWindow());
    EXPECT_FALSE(window->isKeyWindow()) << "one key window at a time";
}

// While the window is visible, changing the root controller removes the old root view and adds the
// new one; a null controller leaves no subview.
TEST_F(WindowTest, AVisibleWindowSwapsTheRootViewWhenTheControllerChanges)
{
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    auto first = std::make_shared<UIViewController>();
    auto second = std::make_shared<UIViewController>();
    window->setRootViewController(first);
    window->makeKeyAndVisible();
    window->setRootViewController(second);
    EXPECT_EQ(window->subviews(), (Views{second->view()}));
    EXPECT_EQ(first->view()->superview(), nullptr);
    window->setRootViewController(nullptr);
    EXPECT_TRUE(window->subviews().empty());
}

// Counts loadView and viewDidLoad calls; its loadView installs a 1 by 2 view, so the size shows
// which loadView ran.
class LoadCountingController : public UIViewController {
public:
    int loads = 0;
    int didLoads = 0;

protected:
    void loadView() override
    {
        ++loads;
        setView(std::make_shared<UIView>(CGRect{{}, {1, 2}}));
    }
    void viewDidLoad() override { ++didLoads; }
};

// A loadView override that sets no view, to check that view() still answers a view.
class ForgetfulController : public UIViewController {
protected:
    void loadView() override {}
};

// view() loads at most once: the second call returns the same view and both counters stay at 1.
TEST_F(WindowTest, AControllerLoadsItsViewOnceOnFirstUse)
{
    auto counting = std::make_shared<LoadCountingController>();
    EXPECT_FALSE(counting->isViewLoaded());
    std::shared_ptr<UIView> view = counting->view();
    EXPECT_EQ(counting->view(), view);
    EXPECT_EQ(view->frame().size, (CGSize{1, 2}));
    EXPECT_EQ(counting->loads, 1);
    EXPECT_EQ(counting->didLoads, 1);

    // The default loadView of a plain controller makes a view as large as the main screen, here
    // 400 by 800.5.
    EXPECT_EQ(std::make_shared<UIViewController>()->view()->frame(), UIScreen::mainScreen().bounds());
    EXPECT_NE(std::make_shared<ForgetfulController>()->view(), nullptr) << "an override that made no view";
}

class ComposerController : public UIViewController {};
class SheetController : public UIViewController {};

// Three controllers of distinct classes, so log entries show which one moved, and a list of
// completed names, so tests see which completions ran and in what order.
class PresentationTest : public WindowTest {
protected:
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    std::shared_ptr<ComposerController> composer = std::make_shared<ComposerController>();
    std::shared_ptr<SheetController> sheet = std::make_shared<SheetController>();
    std::vector<std::string> completed;
    UIViewController::Completion completion(std::string name)
    {
        // The completion captures the fixture by pointer, so it must run before the test ends;
        // each test drains the main queue in its body.
        return [this, name] { completed.push_back(name); };
    }
};

TEST_F(PresentationTest, PresentingLinksBothWaysLogsAndCompletesLater)
{
    root->presentViewController(composer, true, completion("presented"));
    EXPECT_EQ(root->presentedViewController(), composer);
    EXPECT_EQ(composer->presentingViewController(), root);
    // The links are set at once but the completion is only queued; it runs when the main queue is
    // served.
    EXPECT_TRUE(completed.empty()) << "never inside the call";
    testing_support::drainMainQueue();
    EXPECT_EQ(completed, (std::vector<std::string>{"presented"}));

    // The presented controller asks to be dismissed: its presenter does it.
    composer->dismissViewControllerAnimated(false, completion("dismissed"));
    // Dismissal clears both links at once; its completion again waits for the main queue.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(composer->presentingViewController(), nullptr);
    testing_support::drainMainQueue();
    EXPECT_EQ(completed, (std::vector<std::string>{"presented", "dismissed"}));

    std::vector<foundation::Dictionary> presented = device.events("presentViewController");
    ASSERT_EQ(presented.size(), 1u);
    // The entry holds exactly these four fields, with the presenter given by its class name.
    EXPECT_EQ(presented[0], (foundation::Dictionary{{"event", "presentViewController"},
                                                    {"class", "ComposerController"},
                                                    {"presenter", "UIViewController"},
                                                    {"animated", true}}));
    std::vector<foundation::Dictionary> dismissed = device.events("dismissViewController");
    ASSERT_EQ(dismissed.size(), 1u);
    EXPECT_EQ(*dismissed[0].find("class"), foundation::Value("ComposerController"));
    EXPECT_EQ(*dismissed[0].find("animated"), foundation::Value(false));
}

// Every call after the first is refused: root is already presenting, composer is already
// presented, a controller cannot present itself or its own presenter, null is nothing, and sheet
// presents nothing. Refused calls change no link, never complete and log nothing, so the log keeps
// one presentation.
TEST_F(PresentationTest, APresentationThatCannotHappenChangesNothingAndNeverCompletes)
{
    root->presentViewController(composer, false, nullptr);
    root->presentViewController(sheet, false, completion("busy presenter"));
    sheet->presentViewController(composer, false, completion("already presented"));
    sheet->presentViewController(sheet, false, completion("itself"));
    composer->presentViewController(root, false, completion("its own presenter"));
    sheet->presentViewController(nullptr, false, completion("nothing"));
    sheet->dismissViewControllerAnimated(false, completion("nothing to dismiss"));
    testing_support::drainMainQueue();
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(root->presentedViewController(), composer);
    EXPECT_EQ(composer->presentingViewController(), root);
    EXPECT_EQ(sheet->presentedViewController(), nullptr);
    EXPECT_EQ(composer->presentedViewController(), nullptr);
    EXPECT_EQ(device.events("presentViewController").size(), 1u);
}

// Dismissing from root removes the whole chain, and the log shows sheet dismissed before composer.
TEST_F(PresentationTest, DismissingFromTheBottomDismissesTheWholeStackTopFirst)
{
    root->presentViewController(composer, false, nullptr);
    composer->presentViewController(sheet, false, nullptr);
    root->dismissViewControllerAnimated(true, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(composer->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    std::vector<foundation::Dictionary> dismissed = device.events("dismissViewController");
    ASSERT_EQ(dismissed.size(), 2u);
    EXPECT_EQ(*dismissed[0].find("class"), foundation::Value("SheetController"));
    EXPECT_EQ(*dismissed[1].find("class"), foundation::Value("ComposerController"));
}

} // namespace
} // namespace uikit
