// View managers and the UI manager: views by name, properties by declared type,
// direct events, commands by tag, the hierarchy under a root view.

#include "binding_test_modules.h"
#include "value_printer.h"
#include "script_harness.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>

#include <map>

namespace runtime::tests {
namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Value;
using ::testing::HasSubstr;
using testing_support::drainMainQueue;
using testing_support::serveMainUntil;

// The declared type of ProbeView's properties.
std::string typeTextOf(const std::string& property)
{
    // Covers exactly the properties the rows below name, so `at` throws std::out_of_range for any
    // other name. The text is the type the UIManager log quotes in parentheses after a property's
    // name.
    const std::map<std::string, std::string> types{
        {"text", "NSString"},     {"number", "NSNumber"},           {"flag", "BOOL"},
        {"list", "NSArray"},      {"sizes", "NSArray<NSArray>"},    {"slots", "NSArray<NSDictionary>"},
        {"options", "NSDictionary"}, {"onTap", "RCTDirectEventBlock"},
    };
    return types.at(property);
}

// Each test starts with a fresh harness whose script has already reported once, and with a root
// view registered under tag 1. That root is the parent every created view names.
class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The output capture is created before the harness, so what the harness logs while it is
        // set up is already captured. This includes the refused declarations the first test looks
        // for.
        output_.emplace();
        harness_.emplace("report('loaded');");
        // Waits for the 'loaded' report. It is entry 0 of every report list the tests take, which
        // is why their comparisons start at begin() + 1.
        harness_->reports(1);
        root_ = std::make_shared<uikit::UIView>();
        // From here on tag 1 belongs to the root, so a script that creates a view with tag 1 is
        // refused for a tag in use.
        ui().registerRootView(1, root_);
    }

    void TearDown() override
    {
        // Teardown runs in the reverse of the set-up order: the runtime goes first, then the
        // output capture it wrote into.
        harness_.reset();
        output_.reset();
    }

    UIManager& ui() { return harness_->runtime().uiManager(); }

    // Runs `code` on the script thread; an exception fails the test.
    void script(const std::string& code) { harness_->evaluate(code); }

    // Null when no view has the tag, or when the view there is not a ProbeView, since
    // dynamic_pointer_cast yields null on a failed cast. Callers assert on the result before
    // dereferencing it.
    std::shared_ptr<ProbeView> probe(std::int64_t tag) { return std::dynamic_pointer_cast<ProbeView>(ui().viewForTag(tag)); }
    std::shared_ptr<ProbeViewManager> manager() { return harness_->module<ProbeViewManager>("ProbeViewManager"); }
    // Serves the main queue until the manager's log holds at least `count` entries. The ASSERT
    // returns only from this helper, so a timeout fails the test but the caller goes on running.
    void waitForResolutions(std::size_t count)
    {
        auto log = manager()->log;
        ASSERT_TRUE(serveMainUntil([&] { return log->count() >= count; }));
    }
    // Everything written to standard error since SetUp, cumulative, so a HasSubstr check also
    // matches lines logged by earlier steps of the same test.
    std::string log() { return output_->standardError(); }

    std::optional<CapturedOutput> output_;
    std::optional<ScriptHarness> harness_;
    std::shared_ptr<uikit::UIView> root_;
};

TEST_F(UIManagerTest, DeclarationsWithAnUnknownTypeOrAnotherSetterAreRefusedAtSetUp)
{
    // No script has run yet, so both lines must come from set-up, when the declarations are
    // checked.
    EXPECT_THAT(log(), HasSubstr("UIManager: property \"broken\" of ProbeView is not declared: the type "
                                 "\"NSWhatever\" is unknown"));
    EXPECT_THAT(log(), HasSubstr("UIManager: property \"mismatched\" of ProbeView is not declared: its setter does "
                                 "not take a NSNumber"));
    // Because "mismatched" was refused at set-up, passing it at creation is treated like any
    // undeclared name: it is logged and ignored.
    script("UIManager.createView(2, 'ProbeView', 1, {mismatched: 1})");
    drainMainQueue();
    EXPECT_THAT(log(), HasSubstr("ProbeView (tag 2) has no property \"mismatched\"; it is ignored"));
}

TEST_F(UIManagerTest, PropertiesConvertToTheirDeclaredTypes)
{
    // A row with a reason expects the update to be refused with that text in the log. The property
    // then keeps what it had: its value from `initial`, or false for onTap, which `initial` leaves
    // out. A row without a reason expects no refusal line at all.
    struct Row {
        const char* property;
        const char* value; // script text
        Value expected;    // the property afterwards
        const char* reason = nullptr; // not applied, for this reason
    };
    // Some worked rows: a number given to text becomes its text ("42"). '3' given to number
    // becomes 3.0, and 'false' given to flag becomes false. null clears text and number but sets
    // flag to false. A refused 'abc' leaves number at its initial 1.0.
    const std::vector<Row> rows{
        {"text", "'hello'", "hello"},
        {"text", "42", "42"},
        {"text", "2.5", "2.5"},
        {"text", "null", nullptr},
        {"text", "undefined", nullptr},
        {"text", "{a: 1}", "initial", "it is an object"},
        {"text", "() => 1", "initial", "it is a function"},
        {"text", "{f() {}}", "initial", "the value at .f is a function"},
        {"number", "2.5", 2.5},
        {"number", "'3'", 3.0},
        {"number", "true", 1.0},
        {"number", "null", nullptr},
        {"number", "'abc'", 1.0, "it is a string"},
        {"flag", "false", false},
        {"flag", "0", false},
        {"flag", "'false'", false},
        {"flag", "null", false},
        {"flag", "[]", true, "it is an array"},
        {"list", "[1, 'a', null]", Array{1, "a", nullptr}},
        {"list", "'x'", Array{"i"}, "it is a string"},
        {"sizes", "[[320, 50], [300, 250]]", Array{Array{320, 50}, Array{300, 250}}},
        {"sizes", "[]", Array{}},
        {"sizes", "null", nullptr},
        {"sizes", "[[1, 2], 'x']", Array{Array{1, 1}}, "its element 2 is a string"},
        {"sizes", "[1, 2]", Array{Array{1, 1}}, "its element 1 is a number"},
        {"slots", "[{a: 1}]", Array{Dictionary{{"a", 1}}}},
        {"slots", "[{a: 1}, [1]]", Array{Dictionary{{"i", 1}}}, "its element 2 is an array"},
        {"options", "{k: 'v'}", Dictionary{{"k", "v"}}},
        {"options", "[]", Dictionary{{"i", 1}}, "it is an array"},
        {"onTap", "'x'", false, "it is a string"},
        {"onTap", "() => {}", true},
    };
    // Every view starts from the same props, so a refused update shows up as the property keeping
    // its initial value. For example, list stays ['i'] when given 'x'.
    const char* initial = "{text: 'initial', number: 1, flag: true, list: ['i'], sizes: [[1, 1]], slots: [{i: 1}], "
                          "options: {i: 1}}";
    // Each row gets its own view with tag 10 + i, created and updated in one script so the update
    // follows the creation. Row 0 uses tag 10 and row 12 uses tag 22.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string tag = std::to_string(10 + i);
        script("UIManager.createView(" + tag + ", 'ProbeView', 1, " + initial + ");\n" + "UIManager.updateView(" + tag
               + ", 'ProbeView', {" + rows[i].property + ": " + rows[i].value + "});");
    }
    // All rows are queued first and the main queue is drained once. The view lookups and property
    // checks below need the main-thread work to be done.
    drainMainQueue();
    std::string lines = log();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string(row.property) + ": " + row.value);
        auto view = probe(static_cast<std::int64_t>(10 + i));
        ASSERT_TRUE(view);
        EXPECT_EQ(*view->snapshot().find(row.property), row.expected);
        EXPECT_TRUE(view->setOnMainOnly);
        // The prefix a refusal would log. For row 12 it is `property "number" (NSNumber) of
        // ProbeView (tag 22) is not applied: `, followed by "it is a string".
        std::string line = "property \"" + std::string(row.property) + "\" (" + typeTextOf(row.property)
                           + ") of ProbeView (tag " + std::to_string(10 + i) + ") is not applied: ";
        if (row.reason)
            EXPECT_THAT(lines, HasSubstr(line + row.reason));
        else
            EXPECT_THAT(lines, ::testing::Not(HasSubstr(line)));
    }
}

TEST_F(UIManagerTest, UndeclaredAndForeignPropertiesAreLoggedAndSkipped)
{
    // A single call mixes an undeclared name, a property whose setter belongs to another class,
    // and a valid one. The valid "text" must still be applied despite the other two.
    script("UIManager.createView(2, 'ProbeView', 1, {color: 'red', foreign: true, text: 'kept'})");
    drainMainQueue();
    EXPECT_THAT(log(), HasSubstr("UIManager: ProbeView (tag 2) has no property \"color\"; it is ignored"));
    EXPECT_THAT(log(), HasSubstr("UIManager: property \"foreign\" (BOOL) of ProbeView (tag 2) is not applied: the view "
                                 "is not of the class its setter belongs to"));
    EXPECT_EQ(probe(2)->text, "kept");
}

TEST_F(UIManagerTest, AFunctionPropertyReceivesNativeEvents)
{
    // The 'tap' command fires the direct event. The script receives it wrapped as {nativeEvent:
    // ...}, with the view's tag inside.
    script("UIManager.createView(2, 'ProbeView', 1, {onTap: (e) => report(['first', e])});\n"
           "UIManager.dispatchViewManagerCommand(2, 'tap', []);");
    // reports(2) waits for two reports. Index 0 is 'loaded' and index 1 is the handler's.
    EXPECT_EQ(harness_->reports(2)[1], Value(Array{"first", Dictionary{{"nativeEvent", Dictionary{{"tag", 2}}}}}));

    // The replaced handler is the one called, and the module method tap reaches it just as the
    // command did.
    script("UIManager.updateView(2, 'ProbeView', {onTap: (e) => report(['second', e.nativeEvent.tag])});\n"
           "NativeModules.ProbeViewManager.tap(2);");
    EXPECT_EQ(harness_->reports(3)[2], Value(Array{"second", 2}));

    // Taken away: the view has no callback, and an old one reaches no handler.
    DirectEventBlock old = probe(2)->onTap;
    script("UIManager.updateView(2, 'ProbeView', {onTap: null});\n"
           "UIManager.dispatchViewManagerCommand(2, 'tap', []);");
    // Three resolutions means the earlier two taps plus this one. So the tap on a view without a
    // callback has been handled on the main thread before the checks.
    waitForResolutions(3);
    // Calls the stale block with a tag no view has. It must not add a report.
    old(Dictionary{{"tag", -1}});
    // An empty task on the script thread runs after anything already queued there. Once it has
    // run, a late report would already be counted below.
    harness_->onScriptThread([](ScriptContext&) {}); // behind anything the tap or the old callback sent
    EXPECT_EQ(harness_->reports(3).size(), 3u);
    EXPECT_FALSE(probe(2)->onTap);
    // Every report so far came from the script thread.
    EXPECT_EQ(harness_->offThreadReports(), 0);
}

TEST_F(UIManagerTest, CommandsResolveTheirTagOnTheMainThread)
{
    // The first three calls pass the script-side checks and are resolved on the main thread; two
    // of them fail only there. Each of the eight attempts is expected to throw synchronously, and
    // none reports 'no error'.
    script(R"JS(
        UIManager.createView(2, 'ProbeView', 1, {});
        UIManager.createView(5, 'Box', 1, {});
        UIManager.dispatchViewManagerCommand(2, 'mark', ['hello']);
        NativeModules.ProbeViewManager.mark(99, 'lost');
        NativeModules.ProbeViewManager.mark(5, 'not mine');
        const attempts = [
            () => UIManager.dispatchViewManagerCommand(42, 'mark', ['x']),
            () => UIManager.dispatchViewManagerCommand('2', 'mark', ['x']),
            () => UIManager.dispatchViewManagerCommand(2, 'nothing', []),
            () => UIManager.dispatchViewManagerCommand(2, 'toString', []),
            () => UIManager.dispatchViewManagerCommand(5, 'mark', [5, 'x']),
            () => UIManager.dispatchViewManagerCommand(2, 'mark', 'x'),
            () => UIManager.dispatchViewManagerCommand(2, 'mark', []),
            () => UIManager.dispatchViewManagerCommand(2, 'mark', [7]),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
        }
    )JS");
    // Only three calls got past the script-side checks: mark on 2, on the unknown 99, and on the
    // Box 5.
    waitForResolutions(3);
    // This is 'loaded' plus the eight attempt outcomes; the three earlier calls report nothing.
    auto reports = harness_->reports(9);
    // An unknown tag is a plain Error and every other refusal a TypeError. 'toString' is refused
    // like any unknown name. The tag counts as the method's first argument: [] gives "got 1", and
    // [7] makes 7 the label, argument 2.
    EXPECT_EQ(std::vector<Value>(reports.begin() + 1, reports.end()),
              (std::vector<Value>{
                  "Error: UIManager.dispatchViewManagerCommand: no view has the tag 42",
                  "TypeError: UIManager.dispatchViewManagerCommand: the tag must be an integer, not a string",
                  "TypeError: UIManager.dispatchViewManagerCommand: ProbeView has no command \"nothing\"",
                  "TypeError: UIManager.dispatchViewManagerCommand: ProbeView has no command \"toString\"",
                  "TypeError: UIManager.dispatchViewManagerCommand: Box has no command \"mark\"",
                  "TypeError: UIManager.dispatchViewManagerCommand: the arguments must be an array, not a string",
                  "TypeError: ProbeViewManager.mark: expected 2 arguments, got 1",
                  "TypeError: ProbeViewManager.mark: argument 2 (label) must be a string, not a number",
              }));
    // Exactly three, so none of the eight refused attempts queued a resolution.
    auto resolutions = manager()->log->resolutions();
    ASSERT_EQ(resolutions.size(), 3u);
    std::vector<std::pair<std::int64_t, std::string>> found;
    for (const auto& resolution : resolutions) {
        // `found` records what the tag resolved to: the ProbeView, none, or a view of another
        // class.
        found.emplace_back(resolution.tag, resolution.found);
        EXPECT_TRUE(resolution.onMain);
    }
    // In the order the commands were called.
    EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::string>>{
                         {2, "ProbeView"}, {99, "none"}, {5, "other view"}}));
    EXPECT_TRUE(manager()->log->commandsOnViewQueue());
    // Only the command to view 2 reached a ProbeView, and it set that view's label.
    EXPECT_EQ(probe(2)->label, "hello");
}

TEST_F(UIManagerTest, ChildrenAreAddedInOrderAndRemovedViewsForgotten)
{
    // Creation with no props argument (view 2) or with null props (view 4) is accepted like {}.
    script(R"JS(
        UIManager.createView(2, 'Box', 1);
        UIManager.createView(3, 'ProbeView', 1, {text: 'three'});
        UIManager.createView(4, 'ProbeView', 1, null);
        UIManager.createView(6, 'ProbeView', 1, {});
        UIManager.setChildren(1, [2]);
        UIManager.setChildren(2, [3, 4, 6]);
        UIManager.setChildren(77, [6]);                // an unknown parent: logged on the main thread
        UIManager.createView(1, 'ProbeView', 1, {});   // the root's tag: logged on the main thread
    )JS");
    // The unknown parent 77 and the reused root tag do not throw in the script. They show up only
    // as log lines once the main thread has handled them.
    drainMainQueue();
    auto box = ui().viewForTag(2);
    auto three = ui().viewForTag(3), four = ui().viewForTag(4), six = ui().viewForTag(6);
    ASSERT_TRUE(box && three && four && six);
    EXPECT_EQ(ui().viewForTag(1), root_);
    // setChildren attaches the children in the order the array lists them.
    EXPECT_EQ(root_->subviews(), std::vector<std::shared_ptr<uikit::UIView>>{box});
    EXPECT_EQ(box->subviews(), (std::vector<std::shared_ptr<uikit::UIView>>{three, four, six}));
    EXPECT_EQ(three->tag(), 3);
    EXPECT_THAT(log(), HasSubstr("UIManager: no children are added: no view has the tag 77"));
    EXPECT_THAT(log(), HasSubstr("UIManager: no ProbeView is created: the tag 1 is already in use"));

    // Native code takes a managed subview away: its tag goes with it.
    UIManager::removeManagedSubview(*box, six);
    EXPECT_EQ(box->subviews(), (std::vector<std::shared_ptr<uikit::UIView>>{three, four}));
    EXPECT_FALSE(ui().viewForTag(6));

    // removeView detaches the view from its parent and forgets its tag, as the checks below show.
    script("UIManager.removeView(3);");
    drainMainQueue();
    EXPECT_EQ(box->subviews(), std::vector<std::shared_ptr<uikit::UIView>>{four});
    EXPECT_FALSE(ui().viewForTag(3));

    script("UIManager.removeView(2);");
    drainMainQueue();
    EXPECT_TRUE(root_->subviews().empty());
    EXPECT_FALSE(ui().viewForTag(2));
    // Removing a parent forgets the tags of the views beneath it, so 4 is gone although only 2 was
    // named.
    EXPECT_FALSE(ui().viewForTag(4)); // forgotten with its parent

    // Views 8 and 9 are set up with 9 under 8, so that making 8 a child of 9, or of itself, can be
    // checked.
    script(R"JS(
        UIManager.createView(8, 'Box', 1, {});
        UIManager.createView(9, 'Box', 1, {});
        UIManager.setChildren(8, [9]);
        const attempts = [
            () => UIManager.createView(10, 'NoSuchView', 1, {}),
            () => UIManager.createView(8, 'Box', 1, {}),
            () => UIManager.createView(10, 'Box', 1, 'props'),
            () => UIManager.createView(10.5, 'Box', 1, {}),
            () => UIManager.updateView(4, 'ProbeView', {}),
            () => UIManager.updateView(8, 'ProbeView', {}),
            () => UIManager.setChildren(9, [8]),
            () => UIManager.setChildren(8, [8]),
            () => UIManager.setChildren(8, [12]),
            () => UIManager.setChildren(8, 9),
            () => UIManager.removeView(3),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
        }
    )JS");
    // This is 'loaded' plus the eleven attempt outcomes.
    auto reports = harness_->reports(12);
    // Making 8 a child of its own child 9 and making it a child of itself give the same error.
    // removeView(3) fails because 3 was removed earlier in this test.
    EXPECT_EQ(std::vector<Value>(reports.begin() + 1, reports.end()),
              (std::vector<Value>{
                  "Error: UIManager.createView: no view manager makes \"NoSuchView\" views",
                  "Error: UIManager.createView: the tag 8 is already in use",
                  "TypeError: UIManager.createView: the props must be an object, not a string",
                  "TypeError: UIManager.createView: the tag must be an integer, not a number",
                  "Error: UIManager.updateView: no view has the tag 4",
                  "Error: UIManager.updateView: the view with the tag 8 is \"Box\", not \"ProbeView\"",
                  "Error: UIManager.setChildren: the view 8 cannot become a child of itself or of a view beneath it",
                  "Error: UIManager.setChildren: the view 8 cannot become a child of itself or of a view beneath it",
                  "Error: UIManager.setChildren: no view has the tag 12",
                  "TypeError: UIManager.setChildren: the child tags must be an array, not a number",
                  "Error: UIManager.removeView: no view has the tag 3",
              }));
}

TEST_F(UIManagerTest, HolesAndNonTagsAreRefusedBeforeAnythingIsQueued)
{
    // Holes are reported as undefined at their 1-based position. 2 ** 53 is refused as a number,
    // not an integer. For manyHoles, with length 1e7, only its first hole is named, and the
    // getter's own exception is passed on unchanged.
    script(R"JS(
        UIManager.createView(2, 'Box', 1, {});
        UIManager.createView(3, 'Box', 1, {});
        const manyHoles = []; manyHoles.length = 1e7;
        const thrown = new Error('from a getter');
        const attempts = [
            () => UIManager.setChildren(1, [, , ,]),
            () => UIManager.setChildren(1, [2, , 3]),
            () => UIManager.setChildren(1, [2, '3']),
            () => UIManager.setChildren(1, [2, 2 ** 53]),
            () => UIManager.setChildren(1, manyHoles),
            () => UIManager.createView(4, 'ProbeView', 1, {options: {get k() { throw thrown; }}}),
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); }
            catch (e) { report(e === thrown ? "the getter's" : e.name + ': ' + e.message); }
        }
    )JS");
    // This is 'loaded' plus the six attempt outcomes.
    auto reports = harness_->reports(7);
    EXPECT_EQ(std::vector<Value>(reports.begin() + 1, reports.end()),
              (std::vector<Value>{
                  "TypeError: UIManager.setChildren: child tag 1 must be an integer, not undefined",
                  "TypeError: UIManager.setChildren: child tag 2 must be an integer, not undefined",
                  "TypeError: UIManager.setChildren: child tag 2 must be an integer, not a string",
                  "TypeError: UIManager.setChildren: child tag 2 must be an integer, not a number",
                  "TypeError: UIManager.setChildren: child tag 1 must be an integer, not undefined",
                  "the getter's",
              }));
    // No attempt queued main-thread work: the root gets no children, view 4 is never created, and
    // no unknown-parent line is logged.
    drainMainQueue();
    EXPECT_TRUE(root_->subviews().empty());
    EXPECT_FALSE(ui().viewForTag(4));
    EXPECT_THAT(log(), ::testing::Not(HasSubstr("UIManager: no children")));
}

// The native side checks again what the prelude hands over, for a script that
// replaced the builtins the prelude relies on.
TEST_F(UIManagerTest, WhatATamperedPreludeHandsOverIsRefusedToo)
{
    // Each attempt replaces a builtin, and the loop restores them all after every attempt, so the
    // next one starts with the originals.
    script(R"JS(
        UIManager.createView(2, 'Box', 1, {});
        UIManager.createView(3, 'Box', 1, {});
        const entries = Object.entries;
        const isSafeInteger = Number.isSafeInteger;
        const attempts = [
            () => { Object.entries = () => [['text', 'x'], 'ab']; UIManager.createView(5, 'ProbeView', 1, {}); },
            () => { Object.entries = () => [[5, 'x']]; UIManager.updateView(2, 'Box', {}); },
            () => { Number.isSafeInteger = () => true; UIManager.createView(2.5, 'Box', 1, {}); },
            () => {
                // Array.prototype[0] swallows the prelude's first child tag: its copy starts with a hole.
                Object.defineProperty(Array.prototype, 0, {set() {}, configurable: true});
                UIManager.setChildren(1, [2, 3]);
            },
        ];
        for (const attempt of attempts) {
            try { attempt(); report('no error'); } catch (e) { report(e.name + ': ' + e.message); }
            Object.entries = entries;
            Number.isSafeInteger = isSafeInteger;
            delete Array.prototype[0];
        }
    )JS");
    // This is 'loaded' plus the four outcomes. Positions are 1-based, so 'ab', the second entry,
    // is "property 2".
    auto reports = harness_->reports(5);
    EXPECT_EQ(std::vector<Value>(reports.begin() + 1, reports.end()),
              (std::vector<Value>{
                  "TypeError: UIManager.createView: property 2 must be a [name, value] pair, not a string",
                  "TypeError: UIManager.updateView: the name of property 1 must be a string, not a number",
                  "TypeError: UIManager.createView: the tag must be an integer, not a number",
                  "TypeError: UIManager.setChildren: child tag 1 must be an integer, not undefined",
              }));
    // Despite the tampering, nothing was created or attached.
    drainMainQueue();
    EXPECT_FALSE(ui().viewForTag(5));
    EXPECT_TRUE(root_->subviews().empty());
}

TEST_F(UIManagerTest, CommandsAfterTheRuntimeEndedAreDropped)
{
    script("UIManager.createView(2, 'ProbeView', 1, {});");
    drainMainQueue();
    auto viewManager = manager();
    // Ends the runtime while `viewManager` still holds the manager alive.
    harness_.reset();
    viewManager->mark(2, "too late");
    drainMainQueue();
    // Zero entries: the late command was dropped rather than resolved, and the earlier createView
    // is not a resolution.
    EXPECT_EQ(viewManager->log->count(), 0u);
}

} // namespace
} // namespace runtime::tests
