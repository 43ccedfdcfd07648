// The UI description: reading the JSON format (repeated keys kept in order, strings only),
// building a template's views with colours, fonts, bitmaps and control tags by name,
// sub-controllers (one per view, also where a template is included) and verifyView, broken
// files, the bounds on template nesting, template sizes and views per build; the view factory's
// creator chain; UIAttributes' text forms.

#include "testing/pixels.h"
#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"
#include "vstgui/uidescription/uiviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

using Log = std::vector<std::string>;

// Turns a built view into the short word the verify log records. The checks run in order and the
// first match decides: a CTextLabel gives "label " plus its text, a COnOffButton gives "button",
// any other container gives "container", and everything else gives "view".
std::string describe(CView* view)
{
    if (auto* label = dynamic_cast<CTextLabel*>(view))
        return "label " + label->getText().getString();
    if (dynamic_cast<COnOffButton*>(view))
        return "button";
    if (view->asViewContainer())
        return "container";
    return "view";
}

// Logs what it is asked; makes "Box" sub-controllers (named "sub"), "Inner" and "Middle" ones.
// For a "custom-view-name" of "template <name>" it builds that template itself, as its own view.
class TestController : public IController
{
public:
    // The Log is held by reference, so the Log passed in must outlive this controller and every
    // sub-controller it makes. They all share that one Log and write to it, even from their
    // destructors.
    TestController(std::string controllerName, Log& sink)
        : name(std::move(controllerName)), log(sink)
    {
    }
    // Logging "<name> deleted" here is how the tests count how often each sub-controller is freed
    // when its view tree goes away. A count of exactly one per made controller proves it is
    // neither leaked nor deleted twice.
    ~TestController() override { log.push_back(name + " deleted"); }

    const std::string& getName() const { return name; }
    // Acts only when the custom-view-name starts with "template ". compare(0, prefix.size(),
    // prefix) returns 0 exactly on that prefix. For "template panel", substr(9) gives "panel", and
    // the description builds that template with this controller still current. An absent or other
    // name returns nullptr, so the description builds the node's view itself.
    CView* createView(const UIAttributes& attributes, const IUIDescription* description) override
    {
        const std::string* custom = attributes.getAttributeValue(IUIDescription::kCustomViewName);
        const std::string prefix = "template ";
        if (!custom || custom->compare(0, prefix.size(), prefix) != 0)
            return nullptr;
        return description->createView(custom->substr(prefix.size()).c_str(), this);
    }

    void valueChanged(CControl*) override {}
    // Logs the view and hands back the same pointer. Verifying therefore never swaps or drops a
    // view, and the log records which controller saw each view and in what order.
    CView* verifyView(CView* view, const UIAttributes&, const IUIDescription*) override
    {
        log.push_back(name + " verify " + describe(view));
        return view;
    }
    // Every request is logged, including refused ones, so tests can see names that yield nothing.
    // "Box", "Inner" and "Middle" each give a fresh controller made with new, sharing this log.
    // Any other name gives nullptr. The tests expect each one made to be deleted with its view,
    // exactly once.
    IController* createSubController(UTF8StringPtr subName, const IUIDescription*) override
    {
        log.push_back(name + " createSubController " + subName);
        if (std::string(subName) == "Box")
            return new TestController("sub", log);
        if (std::string(subName) == "Inner")
            return new TestController("inner", log);
        if (std::string(subName) == "Middle")
            return new TestController("middle", log);
        return nullptr;
    }

private:
    std::string name;
    Log& log;
};

class UIDescriptionTest : public testing::Test
{
protected:
    // Runs before every test: makes a folder for this process, points the resource path at it,
    // writes the toggle bitmap into it, and builds a description from the fixture path. Parsing is
    // left to each test.
    void SetUp() override
    {
        folder = Testing::makeProcessFolder("uidescription");
        setResourcePath(folder);
        // Writes a 4×8 PNG. The pattern gets the pixel's y: rows 0 to 3 are red and rows 4 to 7
        // are blue. For example, (0, 3) is red and (0, 4) is blue.
        ASSERT_TRUE(Testing::writePatternPNG(folder + "/toggle.png", 4, 8, [](int, int y) {
            return y < 4 ? CColor(255, 0, 0) : CColor(0, 0, 255);
        }));
        description = owned(new UIDescription(CResourceDescription(fixturePath().c_str())));
    }
    // Undoes SetUp in reverse order. The shared description is released first, then the folder and
    // its PNG are removed, and last the resource path is reset to empty. This keeps later tests,
    // including the UIViewFactory ones, from seeing this folder.
    void TearDown() override
    {
        description = nullptr;
        std::filesystem::remove_all(folder);
        setResourcePath("");
    }
    // VSTGUI_TEST_RESOURCES is a macro the build must define. The same joined path is compared
    // with getFilePath in ReadsByNameFromTheResourceFolder.
    static std::string fixturePath() { return std::string(VSTGUI_TEST_RESOURCES) + "/test.uidesc"; }

    std::string folder;
    SharedPointer<UIDescription> description;
};

TEST_F(UIDescriptionTest, BuildsTheTemplatesTreeInFileOrder)
{
    // If parsing fails, the first diagnostic is streamed into the failure message.
    ASSERT_TRUE(description->parse()) << description->getDiagnostics().front();
    Log log;
    TestController controller("main", log);
    // owned() adopts the new tree into a SharedPointer, which releases it when the test ends.
    auto root = owned(description->createView("view", &controller));
    ASSERT_TRUE(root);
    auto* container = root->asViewContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(root->getViewSize(), CRect(0, 0, 300, 200));
    EXPECT_EQ(container->getBackgroundColor(), CColor(0x10, 0x20, 0x30, 0xff)); // first entry
    EXPECT_EQ(container->getBackgroundColorDrawStyle(), kDrawFilled);
    // Five children in file order: the two labels, the button, the "Box" container with its own
    // sub-controller, and a plain view. The log in the next test shows the same order.
    ASSERT_EQ(container->getNbViews(), 5u);

    // Repeated "CTextLabel" keys: both labels, in file order.
    auto* first = dynamic_cast<CTextLabel*>(container->getView(0));
    // The second of the two labels that sit under repeated "CTextLabel" keys.
    auto* second = dynamic_cast<CTextLabel*>(container->getView(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->getText(), "First");
    EXPECT_EQ(second->getText(), "Second");
    EXPECT_EQ(first->getViewSize(), CRect(10, 10, 110, 30));
    EXPECT_EQ(first->getFontColor(), CColor(0xe6, 0xe6, 0xe6, 0xff));
    // The same font object the description hands out for the name "Label", not just an equal one.
    EXPECT_EQ(first->getFont(), description->getFont("Label"));
    EXPECT_EQ(first->getFont()->getSize(), 13.);
    EXPECT_EQ(first->getFont()->getStyle(), kBoldFace);
    EXPECT_EQ(first->getHoriAlign(), kLeftText);
    EXPECT_TRUE(first->getTransparency());
    EXPECT_TRUE(first->getStyle() & kNoFrame);
    EXPECT_FALSE(second->getTransparency());

    // The button: its bitmap by name, its tag and the controller as its listener.
    auto* button = dynamic_cast<COnOffButton*>(container->getView(2));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getBackground(), description->getBitmap("toggle"));
    // Tag 0 is the number behind the "Mix" control tag, as lookupControlTagName(0) shows in
    // TagsFontsVariablesAndTemplates.
    EXPECT_EQ(button->getTag(), 0);
    // The button sits outside any sub-controller scope, so the controller passed to createView
    // becomes its listener.
    EXPECT_EQ(button->getListener(), &controller);
    EXPECT_STREQ(UIViewFactory::getViewName(button), "COnOffButton");
    EXPECT_EQ(dynamic_cast<CView*>(container->getView(4))->getViewSize(), CRect(250, 10, 260, 20));

    // Painting the tree touches the button's off state.
    Testing::ImageSurface s(300, 200);
    // The frame gets no platform parent. platformDrawRect below draws straight into the test
    // surface's context.
    auto* frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
    frame->addView(root);
    root->remember(); // the frame and the test each hold one
    frame->open();
    frame->platformDrawRect(&s.context(), CRect(0, 0, 300, 200));
    s.finish();
    // Red can only come from the top rows (y < 4) of toggle.png, which the button's off state
    // draws. The point at (200, 50) falls on bare root background, whose alpha ff is dropped by
    // the three-argument CColor.
    EXPECT_EQ(s.pixel(121, 11), CColor(255, 0, 0));
    EXPECT_EQ(s.pixel(200, 50), CColor(0x10, 0x20, 0x30));
    frame->close();
}

TEST_F(UIDescriptionTest, SubControllerOwnsItsScopeAndIsVerifiedLastThere)
{
    ASSERT_TRUE(description->parse());
    Log log;
    TestController controller("main", log);
    auto root = owned(description->createView("view", &controller));
    ASSERT_TRUE(root);
    // Each view is verified after it is built, children before their container. Inside "Box" the
    // sub-controller verifies the children and also the box container itself. Only then does main
    // verify the plain view and finally the root.
    EXPECT_EQ(log,
              (Log{"main verify label First", "main verify label Second", "main verify button",
                   "main createSubController Box", "sub verify label Inside", "sub verify button",
                   "sub verify container", "main verify view", "main verify container"}));
    // Index 3 is the "Box" container, the fourth child in the order logged above.
    auto* box = root->asViewContainer()->getView(3);
    IController* sub = getViewController(box);
    ASSERT_NE(sub, nullptr);
    auto* innerButton = dynamic_cast<COnOffButton*>(box->asViewContainer()->getView(1));
    ASSERT_NE(innerButton, nullptr);
    EXPECT_EQ(innerButton->getListener(), sub); // inside the scope the sub-controller listens
    // 1000000 is the number the description gives the "Bypass" tag, as
    // TagsFontsVariablesAndTemplates checks.
    EXPECT_EQ(innerButton->getTag(), 1000000);
    // With the second argument true, getViewController searches up through the parents. From the
    // button it finds the box's controller even though the button carries none itself.
    EXPECT_EQ(getViewController(innerButton, true), sub);

    log.clear();
    // Dropping the last reference destroys the tree. "main" lives on the stack and is not in the
    // log, so exactly one line, the sub-controller's, must appear.
    root = nullptr; // deleting the tree deletes the sub-controller, once
    EXPECT_EQ(log, Log{"sub deleted"});
}

TEST_F(UIDescriptionTest, SubControllerOfAViewThatFailsIsDeletedAtOnce)
{
    ASSERT_TRUE(description->parseText(R"({"vstgui-ui-description": {"templates": {
        "view": {"attributes": {"class": "CViewContainer", "size": "10, 10"}, "children": {
            "x": {"attributes": {"sub-controller": "Box", "template": "no such template"}}}}}}})"));
    Log log;
    TestController controller("main", log);
    auto root = owned(description->createView("view", &controller));
    ASSERT_TRUE(root);
    // The child "x" names a template that does not exist, so no view is added for it.
    EXPECT_EQ(root->asViewContainer()->getNbViews(), 0u);
    // The sub-controller is asked for before the template lookup fails, so "sub" is made and then
    // deleted at once. The failed child is never verified; only the root container reaches
    // verifyView.
    EXPECT_EQ(log, (Log{"main createSubController Box", "sub deleted", "main verify container"}));
    ASSERT_FALSE(description->getDiagnostics().empty());
    EXPECT_NE(description->getDiagnostics().back().find("no such template"), std::string::npos);
}

// A node naming a template and a sub-controller: its sub-controller, like its other attributes,
// takes the place of the template root's, whose own is not asked for; only when the node gets
// none does the template's root get its own. Either way the view carries one, deleted with it.
TEST_F(UIDescriptionTest, ANodeAndItsTemplateBothNamingSubControllersGiveTheViewOne)
{
    // Both children include "panel", whose root names "Inner". For "x", "Box" takes its place and
    // "Inner" is never asked for. For "y", "Unknown" is refused (nullptr), so panel's own "Inner"
    // is asked for next.
    ASSERT_TRUE(description->parseText(R"({"vstgui-ui-description": {"templates": {
        "view": {"attributes": {"class": "CViewContainer", "size": "50, 50"}, "children": {
            "x": {"attributes": {"template": "panel", "sub-controller": "Box"}},
            "y": {"attributes": {"template": "panel", "sub-controller": "Unknown"}}}},
        "panel": {"attributes": {"class": "CViewContainer", "size": "20, 20",
                                 "sub-controller": "Inner"}, "children": {
            "b": {"attributes": {"class": "COnOffButton", "control-tag": "7"}}}}}}})"));
    Log log;
    TestController controller("main", log);
    auto root = owned(description->createView("view", &controller));
    ASSERT_TRUE(root);
    // The button and the panel container inside each inclusion are verified by the sub-controller
    // current there: "sub" for x and "inner" for y. The root is verified by main.
    EXPECT_EQ(log, (Log{"main createSubController Box", "sub verify button", "sub verify container",
                        "main createSubController Unknown", "main createSubController Inner",
                        "inner verify button", "inner verify container", "main verify container"}));
    auto* container = root->asViewContainer();
    ASSERT_EQ(container->getNbViews(), 2u);
    // Each panel carries its own controller, and its button listens to that one, not to main.
    for (uint32_t i = 0; i < 2; ++i)
    {
        CView* panel = container->getView(i);
        IController* own = getViewController(panel);
        ASSERT_NE(own, nullptr) << i;
        auto* button = dynamic_cast<COnOffButton*>(panel->asViewContainer()->getView(0));
        ASSERT_NE(button, nullptr) << i;
        EXPECT_EQ(button->getListener(), own) << i;
    }

    log.clear();
    root = nullptr;
    // Sorted because the test does not fix the order in which siblings are destroyed. Only that
    // each controller is deleted once is checked.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Log{"inner deleted", "sub deleted"}));
}

// However the view of a node comes to include a template that names a sub-controller (through
// templates whose root is itself an inclusion, each level naming one or not, or through a
// controller that builds the view itself from the description), the view carries one
// sub-controller, the outermost node's when it got one; the button inside listens to the one
// that was current where it was built; every one made is deleted with the view, once.
TEST_F(UIDescriptionTest, OneSubControllerPerViewThroughAnyChainOfInclusions)
{
    // A chain of inclusions: "outermost" includes "outer", which includes "panel". "named"
    // includes "panel" and names "Middle". "panel" names "Inner" and holds a button with tag 7.
    // The text starts with a key so it can follow "view" after a comma.
    const std::string templates = R"(
        "outermost": {"attributes": {"template": "outer"}},
        "outer": {"attributes": {"template": "panel"}},
        "named": {"attributes": {"template": "panel", "sub-controller": "Middle"}},
        "panel": {"attributes": {"class": "CViewContainer", "size": "20, 20",
                                 "sub-controller": "Inner"}, "children": {
            "b": {"attributes": {"class": "COnOffButton", "control-tag": "7"}}}})";
    struct Case
    {
        const char* name;
        const char* node; // the attributes of the one child of "view"
        Log asked;        // the sub-controllers asked for, in order
        const char* owner;
        const char* listener; // of the button inside
    };
    // In the last case, main builds the node itself through createView with "template panel". The
    // node's "Box" is asked for first and becomes the view's controller. The description then
    // builds panel's root inside that call and asks for "Inner", so the button, built there,
    // listens to "inner".
    const Case cases[] = {
        {"node and the template's root", R"("template": "panel", "sub-controller": "Box")",
         {"Box"}, "sub", "sub"},
        {"the included root includes the naming one",
         R"("template": "outer", "sub-controller": "Box")", {"Box"}, "sub", "sub"},
        {"three inclusions deep", R"("template": "outermost", "sub-controller": "Box")",
         {"Box"}, "sub", "sub"},
        {"every level names one", R"("template": "named", "sub-controller": "Box")", {"Box"},
         "sub", "sub"},
        {"the node's is refused", R"("template": "outer", "sub-controller": "Unknown")",
         {"Unknown", "Inner"}, "inner", "inner"},
        {"the node names none", R"("template": "outermost")", {"Inner"}, "inner", "inner"},
        {"the middle level names the first",
         R"("template": "named")", {"Middle"}, "middle", "middle"},
        {"the controller builds the view itself",
         R"("custom-view-name": "template panel", "sub-controller": "Box")", {"Box", "Inner"},
         "sub", "inner"},
    };
    // The shared description is reparsed for each case with that case's node spliced in.
    // SCOPED_TRACE tags any failure with the case name.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The node text fills x's attributes. "}}}}," then closes those attributes, x, the
        // children object and "view". The shared templates follow, and "}}}" closes the templates,
        // the description object and the top-level object.
        ASSERT_TRUE(description->parseText(
            R"({"vstgui-ui-description": {"templates": {
                "view": {"attributes": {"class": "CViewContainer", "size": "50, 50"},
                         "children": {"x": {"attributes": {)" +
            std::string(c.node) + "}}}}," + templates + "}}}"));
        Log log;
        TestController controller("main", log);
        auto root = owned(description->createView("view", &controller));
        ASSERT_TRUE(root);
        Log asked;
        const std::string question = "createSubController ";
        // Picks the name out of entries such as "main createSubController Box", giving "Box",
        // whichever controller asked.
        for (const std::string& entry : log)
            if (const auto at = entry.find(question); at != std::string::npos)
                asked.push_back(entry.substr(at + question.size()));
        EXPECT_EQ(asked, c.asked);

        ASSERT_EQ(root->asViewContainer()->getNbViews(), 1u);
        CView* view = root->asViewContainer()->getView(0);
        // getViewController returns an IController. The cast to TestController is needed to read
        // the name the test expects.
        auto* own = dynamic_cast<TestController*>(getViewController(view));
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->getName(), c.owner);
        ASSERT_TRUE(view->asViewContainer());
        auto* button = dynamic_cast<COnOffButton*>(view->asViewContainer()->getView(0));
        ASSERT_NE(button, nullptr);
        auto* listener = dynamic_cast<TestController*>(button->getListener());
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->getName(), c.listener);

        log.clear();
        root = nullptr;
        // Every asked name except "Unknown" yields a controller. For example, {"Unknown", "Inner"}
        // gives made = 1, and {"Box", "Inner"} gives 2.
        size_t made = 0;
        for (const std::string& name : c.asked)
            made += name != "Unknown";
        EXPECT_EQ(log.size(), made) << "every sub-controller made is deleted with its view, once";
        // Each deletion line must occur exactly once, so no controller is deleted twice.
        for (const std::string& entry : log)
            EXPECT_EQ(std::count(log.begin(), log.end(), entry), 1) << entry;
    }
}

// Templates nested in one another and their sizes: refused at reading, with a diagnostic,
// before any of them is built; what is read builds.
TEST_F(UIDescriptionTest, TemplateNestingAndSizes)
{
    // Templates "<prefix>0" to "<prefix><count-1>", each including the next, each holding a
    // chain of `levels` containers around that inclusion.
    const auto templates = [](size_t count, size_t levels = 0, const std::string& prefix = "t") {
        // Builds the template list. For example, templates(2, 1) gives "t0" with a "children" →
        // "c" container level that holds "i" including "t1", then "t1" with its one level and no
        // inclusion. Each level leaves two braces open (children and c), and they are closed
        // together after the inclusion.
        std::string text;
        for (size_t i = 0; i < count; ++i)
        {
            text += (i ? ", \"" : "\"") + prefix + std::to_string(i) +
                    R"(": {"attributes": {"class": "CViewContainer", "size": "10, 10"})";
            for (size_t l = 0; l < levels; ++l)
                text += R"(, "children": {"c": {"attributes": {"class": "CViewContainer"})";
            if (i + 1 < count)
                text += R"(, "children": {"i": {"attributes": {"template": ")" + prefix +
                        std::to_string(i + 1) + R"("}}})";
            // Closes the 2 × levels braces opened by the container levels, then the template's own
            // object.
            text += std::string(2 * levels, '}') + "}";
        }
        return text;
    };
    const auto wrap = [](const std::string& templateList) {
        return R"({"vstgui-ui-description": {"templates": {)" + templateList + "}}}";
    };
    const auto sized = [&](const std::string& size) {
        return wrap(R"("t0": {"attributes": {"class": "CViewContainer", "size": ")" + size +
                    R"("}})");
    };
    // The diagnostic texts below expect this limit to read as 32.
    const size_t limit = UIDescription::kMaxTemplateNesting;
    struct Case
    {
        const char* what;
        std::string text;
        bool parses;
        const char* diagnostic; // part of the last diagnostic; null: none
    };
    // Window sizes are refused when huge, infinite, not a number or negative. 32767 is the largest
    // allowed each way and "0, 0" is accepted. Any template's size is checked, not only the one
    // being built.
    const Case cases[] = {
        {"a huge size", sized("1e10, 1e10"), false, R"("size" "1e10, 1e10" is no window size)"},
        {"an infinite width", sized("inf, 1"), false, R"("inf, 1")"},
        {"a height that is no number", sized("10, nan"), false, R"("10, nan")"},
        {"a negative width", sized("-1, 10"), false, "no window size"},
        {"one past the largest", sized("32768, 10"), false, "(0 to 32767 each way)"},
        {"the largest size", sized("32767, 32767"), true, nullptr},
        {"no size at all", sized("0, 0"), true, nullptr},
        {"another template's size", wrap(R"("t0": {"attributes": {"class": "CViewContainer"}},
                        "other": {"attributes": {"class": "CView", "size": "1e300, 1"}})"),
         false, R"(template "other")"},
        {"templates nested as deep as allowed", wrap(templates(limit)), true, nullptr},
        {"as deep, each with views nested as deep as the text allows", wrap(templates(limit, 120)),
         true, nullptr},
        {"nested one deeper", wrap(templates(limit + 1)), false,
         R"(template "t0" includes templates nested more than 32 deep)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh description per case, so diagnostics and templates from earlier cases cannot
        // carry over.
        auto d = owned(new UIDescription(CResourceDescription("unused")));
        EXPECT_EQ(d->parseText(c.text), c.parses);
        if (c.diagnostic)
        {
            EXPECT_FALSE(d->getDiagnostics().empty());
            if (!d->getDiagnostics().empty())
            {
                EXPECT_NE(d->getDiagnostics().back().find(c.diagnostic), std::string::npos)
                    << d->getDiagnostics().back();
            }
        }
        else
            EXPECT_EQ(d->getDiagnostics(), std::vector<std::string>{});
        // A refused text keeps no template at all, so even "t0" cannot be built. An accepted one
        // builds.
        EXPECT_EQ(d->getTemplateAttributes("t0") != nullptr, c.parses);
        auto view = owned(d->createView("t0", nullptr));
        EXPECT_EQ(view != nullptr, c.parses);
    }

    // "t1" comes back to "t0", which holds the longest chain: reading measures that chain from
    // "t0" (the inclusion of "t0" in "t1" is cut there); built from "t1" it is one longer, and
    // its last inclusion is left out.
    ASSERT_TRUE(description->parseText(wrap(
        R"("t0": {"attributes": {"class": "CViewContainer"}, "children": {
               "a": {"attributes": {"template": "t1"}}, "b": {"attributes": {"template": "c0"}}}},
           "t1": {"attributes": {"class": "CViewContainer"}, "children": {
               "a": {"attributes": {"template": "t0"}}}}, )" +
        templates(limit - 1, 0, "c"))));
    auto fromT0 = owned(description->createView("t0", nullptr));
    ASSERT_TRUE(fromT0);
    // The only diagnostic from the "t0" build is the cut self-inclusion through "t1".
    ASSERT_EQ(description->getDiagnostics().size(), 1u);
    EXPECT_NE(description->getDiagnostics()[0].find("\"t0\" includes itself"), std::string::npos);
    auto fromT1 = owned(description->createView("t1", nullptr));
    ASSERT_TRUE(fromT1);
    ASSERT_EQ(description->getDiagnostics().size(), 3u); // "t1" includes itself, too
    EXPECT_NE(description->getDiagnostics()[2].find(
                  "template \"c30\" is nested more than 32 deep: left out"),
              std::string::npos)
        << description->getDiagnostics()[2];
}

// A chain of templates far beyond any editor (about 6 MB of text) is refused as it is read,
// without a deep recursion and without a search through the templates for every inclusion.
TEST_F(UIDescriptionTest, AHundredThousandNestedTemplatesAreRefused)
{
    // Each template includes the next, so the chain is 100000 deep. Reading must refuse it early,
    // long before that depth is walked.
    constexpr size_t kCount = 100000;
    std::string text = R"({"vstgui-ui-description": {"templates": {)";
    // About 120 characters per template are reserved so the string is not regrown many times while
    // it is built.
    text.reserve(kCount * 120);
    for (size_t i = 0; i < kCount; ++i)
    {
        text += (i ? ", \"t" : "\"t") + std::to_string(i) +
                R"(": {"attributes": {"class": "CViewContainer", "size": "100, 100"})";
        if (i + 1 < kCount)
            text += R"(, "children": {"inner": {"attributes": {"template": "t)" +
                    std::to_string(i + 1) + R"(", "origin": "1, 1"}}})";
        text += "}";
    }
    text += "}}}";
    EXPECT_FALSE(description->parseText(text));
    // A refused text keeps no templates, so "t0" cannot be built.
    EXPECT_EQ(description->createView("t0", nullptr), nullptr);
    ASSERT_FALSE(description->getDiagnostics().empty());
    EXPECT_NE(description->getDiagnostics().front().find("nested more than 32 deep"),
              std::string::npos)
        << description->getDiagnostics().front();
}

// Counts the view itself plus every descendant, recursively. A container holding two plain views
// counts 3.
size_t countViews(CView* view)
{
    size_t count = 1;
    if (CViewContainer* container = view->asViewContainer())
        for (uint32_t i = 0; i < container->getNbViews(); ++i)
            count += countViews(container->getView(i));
    return count;
}

// Each of 18 templates including the next one twice would make a quarter of a million views:
// the build stops at its budget and says so.
TEST_F(UIDescriptionTest, TemplatesIncludedManyTimesOverStopAtTheBudget)
{
    std::string text = R"({"vstgui-ui-description": {"templates": {)";
    // t0 to t17. Each of t0 to t16 includes the next one twice, and t17 is a leaf. A full build of
    // t0 would be 2^18 − 1 = 262143 views.
    for (int i = 0; i < 18; ++i)
    {
        const std::string next = "t" + std::to_string(i + 1);
        text += (i ? ", \"t" : "\"t") + std::to_string(i) +
                R"(": {"attributes": {"class": "CViewContainer"})";
        if (i < 17)
            text += R"(, "children": {"a": {"attributes": {"template": ")" + next +
                    R"("}}, "b": {"attributes": {"template": ")" + next + R"("}}})";
        text += "}";
    }
    ASSERT_TRUE(description->parseText(text + "}}}"));
    auto view = owned(description->createView("t0", nullptr));
    ASSERT_TRUE(view);
    // The build stops at kMaxViewsBuilt, which the diagnostic text below expects to be 65536.
    EXPECT_LE(countViews(view), UIDescription::kMaxViewsBuilt);
    ASSERT_EQ(description->getDiagnostics().size(), 1u);
    EXPECT_EQ(description->getDiagnostics()[0],
              "more than 65536 views in one build: the rest are left out");
    // The next build has a budget of its own.
    auto again = owned(description->createView("t10", nullptr));
    ASSERT_TRUE(again);
    // t10 to t17 are 8 levels, giving 2^8 − 1 = 255 views, well under the fresh budget. No new
    // diagnostic appears.
    EXPECT_EQ(countViews(again), 255u);
    EXPECT_EQ(description->getDiagnostics().size(), 1u);
}

TEST_F(UIDescriptionTest, ColoursByNameLiteralOrBuiltIn)
{
    ASSERT_TRUE(description->parse());
    struct Case
    {
        const char* text;
        bool found;
        CColor color;
    };
    // Literals take 8 hex digits (RRGGBBAA) or 6 (alpha then ff), in either letter case. Five
    // digits or a non-hex 'g' are refused. Names are case-sensitive, so "text" does not find
    // "Text". Built-in colours go by "~ " plus their name.
    const Case cases[] = {
        {"Text", true, CColor(0xe6, 0xe6, 0xe6, 0xff)},
        {"Background", true, CColor(0x10, 0x20, 0x30, 0xff)},
        {"~ GreyCColor", true, kGreyCColor},
        {"~ TransparentCColor", true, kTransparentCColor},
        {"#01020304", true, CColor(1, 2, 3, 4)},
        {"#A0b0C0", true, CColor(0xa0, 0xb0, 0xc0, 0xff)},
        {"#12345", false, {}},
        {"#1234567g", false, {}},
        {"text", false, {}},
    };
    for (const auto& c : cases)
    {
        // Preset to 9,9,9,9 so the test can prove that a failed lookup leaves the colour
        // untouched.
        CColor color(9, 9, 9, 9);
        EXPECT_EQ(description->getColor(c.text, color), c.found) << c.text;
        EXPECT_EQ(color, c.found ? c.color : CColor(9, 9, 9, 9)) << c.text;
    }
    // Names come back first match first: the file's entries before the built-in ones.
    EXPECT_STREQ(description->lookupColorName(kGreyCColor), "Grey Too");
    // Black has no entry of its own in the description, so the built-in name is what comes back.
    EXPECT_STREQ(description->lookupColorName(kBlackCColor), "~ BlackCColor");
    // A colour given only as a literal has no name.
    EXPECT_EQ(description->lookupColorName(CColor(1, 2, 3, 4)), nullptr);

    std::string text;
    // colorToString writes a name when the colour has one, otherwise an #RRGGBBAA literal.
    UIViewCreator::colorToString(CColor(1, 2, 3, 4), text, description);
    EXPECT_EQ(text, "#01020304");
    UIViewCreator::colorToString(kWhiteCColor, text, description);
    // By name, "Background" gives the first value (0x10, 0x20, 0x30), but by value white still
    // finds the second entry's name.
    EXPECT_EQ(text, "Background"); // the repeated name's second value
    CColor color;
    const std::string empty;
    // An empty string is accepted and gives fully transparent.
    EXPECT_TRUE(UIViewCreator::stringToColor(&empty, color, description));
    EXPECT_EQ(color, kTransparentCColor);
}

TEST_F(UIDescriptionTest, BitmapsAreCachedPerNameAndMissingOnesAreReported)
{
    ASSERT_TRUE(description->parse());
    CBitmap* toggle = description->getBitmap("toggle");
    ASSERT_NE(toggle, nullptr);
    // The second lookup returns the same pointer, so the bitmap is loaded once per name.
    EXPECT_EQ(description->getBitmap("toggle"), toggle);
    EXPECT_EQ(toggle->getSize(), CPoint(4, 8));
    EXPECT_STREQ(description->lookupBitmapName(toggle), "toggle");
    std::string text;
    EXPECT_TRUE(UIViewCreator::bitmapToString(toggle, text, description));
    EXPECT_EQ(text, "toggle");

    EXPECT_TRUE(description->getDiagnostics().empty());
    // "missing" has an entry, but its path cannot be loaded; the diagnostic names the path.
    // "unknown" has no entry at all, and its diagnostic names it.
    EXPECT_EQ(description->getBitmap("missing"), nullptr);
    ASSERT_EQ(description->getDiagnostics().size(), 1u);
    EXPECT_NE(description->getDiagnostics()[0].find("no-such-file.png"), std::string::npos);
    EXPECT_EQ(description->getBitmap("unknown"), nullptr);
    EXPECT_NE(description->getDiagnostics().back().find("unknown"), std::string::npos);

    CBitmap* bitmap = toggle;
    const std::string empty, unknown = "unknown";
    // Both the empty string and an unknown name are accepted and leave the bitmap null, clearing
    // what was there before.
    EXPECT_TRUE(UIViewCreator::stringToBitmap(&empty, bitmap, description));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_TRUE(UIViewCreator::stringToBitmap(&unknown, bitmap, description));
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(UIDescriptionTest, TagsFontsVariablesAndTemplates)
{
    ASSERT_TRUE(description->parse());
    EXPECT_EQ(description->getTagForName("Bypass"), 1000000);
    // An unknown tag name gives -1, and a tag number without a name gives nullptr.
    EXPECT_EQ(description->getTagForName("Nothing"), -1);
    EXPECT_STREQ(description->lookupControlTagName(0), "Mix");
    EXPECT_EQ(description->lookupControlTagName(5), nullptr);
    EXPECT_EQ(description->getFont("~ NormalFontBig"), kNormalFontBig);
    EXPECT_STREQ(description->lookupFontName(kNormalFontBig), "~ NormalFontBig");
    EXPECT_STREQ(description->lookupFontName(description->getFont("Label")), "Label");
    double margin = 0.;
    EXPECT_TRUE(description->getVariable("margin", margin));
    EXPECT_EQ(margin, 4.5);
    const UIAttributes* attributes = description->getTemplateAttributes("view");
    ASSERT_NE(attributes, nullptr);
    CPoint size;
    EXPECT_TRUE(attributes->getPointAttribute("size", size));
    EXPECT_EQ(size, CPoint(300, 200));
    // Two templates, "view" and "small". collectTemplateViewNames lists "small" last.
    std::list<const std::string*> names;
    description->collectTemplateViewNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(*names.back(), "small");
    // A null controller is enough for a template with no sub-controllers or custom views.
    auto small = owned(description->createView("small", nullptr)); // no controller needed
    ASSERT_TRUE(small);
    EXPECT_EQ(small->getViewSize(), CRect(0, 0, 5, 5));
    EXPECT_EQ(description->createView("nothing", nullptr), nullptr);
}

TEST_F(UIDescriptionTest, ReadsByNameFromTheResourceFolder)
{
    // A relative resource name is looked for in this folder, so getFilePath is the joined path.
    // TearDown resets the path afterwards.
    setResourcePath(VSTGUI_TEST_RESOURCES);
    auto byName = owned(new UIDescription(CResourceDescription("test.uidesc")));
    EXPECT_TRUE(byName->parse());
    EXPECT_EQ(byName->getFilePath(), fixturePath());
    auto missing = owned(new UIDescription(CResourceDescription("nothing.uidesc")));
    EXPECT_FALSE(missing->parse());
    ASSERT_EQ(missing->getDiagnostics().size(), 1u);
    EXPECT_NE(missing->getDiagnostics()[0].find("nothing.uidesc"), std::string::npos);
}

// Broken descriptions fail clearly, or build what they can and say what went wrong.
TEST_F(UIDescriptionTest, BrokenDescriptions)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool parses;
        const char* diagnostic; // part of the (last) diagnostic
    };
    // 300 nested arrays, deeper than the JSON reader accepts.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const Case cases[] = {
        {"bad JSON", R"({"vstgui-ui-description": {"colors": {"a": "#000000"})", false, "line 1"},
        {"a number", R"({"vstgui-ui-description": {"control-tags": {"Mix": 0}}})", false,
         "\"Mix\" is a number"},
        {"a boolean", R"({"vstgui-ui-description": {"templates": {"view": {"attributes":
            {"transparent": true}}}}})",
         false, "\"transparent\" is a boolean"},
        {"null", R"({"vstgui-ui-description": {"version": null}})", false, "is null"},
        {"an array at the top", "[]", false, "not an object"},
        {"nested too deeply", R"({"a": )" + deep + "}", false, "nested too deeply"},
        {"no description object", R"({"something": {}})", false, "no \"vstgui-ui-description\""},
        {"trailing text", R"({"vstgui-ui-description": {}} x)", false, "line 1, column 31"},
        {"empty", "", false, "line 1"},
        {"bad colour", R"({"vstgui-ui-description": {"colors": {"a": "red"}}})", true,
         "colour \"a\""},
        {"bad tag", R"({"vstgui-ui-description": {"control-tags": {"a": "x1"}}})", true,
         "control tag \"a\""},
        {"bitmap without path", R"({"vstgui-ui-description": {"bitmaps": {"a": {}}}})", true,
         "bitmap \"a\""},
    };
    for (const auto& c : cases)
    {
        auto d = owned(new UIDescription(CResourceDescription("unused")));
        EXPECT_EQ(d->parseText(c.text), c.parses) << c.what;
        ASSERT_FALSE(d->getDiagnostics().empty()) << c.what;
        EXPECT_NE(d->getDiagnostics().back().find(c.diagnostic), std::string::npos)
            << c.what << ": " << d->getDiagnostics().back();
        // No case yields a buildable "view": most texts define none, and the one that does fails
        // to parse.
        EXPECT_EQ(d->createView("view", nullptr), nullptr) << c.what;
    }
}

TEST_F(UIDescriptionTest, UnknownClassesAndSelfIncludingTemplatesBuildWhatTheyCan)
{
    ASSERT_TRUE(description->parseText(R"({"vstgui-ui-description": {"templates": {
        "view": {"attributes": {"class": "CViewContainer", "size": "50, 50"}, "children": {
            "a": {"attributes": {"class": "NoSuchView", "origin": "5, 5", "size": "10, 10"},
                  "children": {"b": {"attributes": {"class": "CView"}}}},
            "c": {"attributes": {"class": "CView"}, "children": {"d": {"attributes": {}}}},
            "e": {"attributes": {"template": "loop"}}}},
        "loop": {"attributes": {"class": "CViewContainer"}, "children": {
            "f": {"attributes": {"template": "loop"}}}}}}})"));
    // No controller is given, so no custom views or sub-controllers are involved.
    auto root = owned(description->createView("view", nullptr));
    ASSERT_TRUE(root);
    auto* container = root->asViewContainer();
    ASSERT_EQ(container->getNbViews(), 3u);
    auto* unknown = container->getView(0)->asViewContainer();
    // The "NoSuchView" node still gets its origin and size, (5, 5) plus (10, 10), and keeps its
    // child "b".
    ASSERT_NE(unknown, nullptr); // an empty container took its place, with its attributes
    EXPECT_EQ(unknown->getViewSize(), CRect(5, 5, 15, 15));
    EXPECT_EQ(unknown->getNbViews(), 1u);
    // A CView cannot hold children, so "d" is dropped and the view stays a plain view.
    EXPECT_EQ(container->getView(1)->asViewContainer(), nullptr);
    // "loop" includes itself; that inclusion is cut, so its container stays empty.
    EXPECT_EQ(container->getView(2)->asViewContainer()->getNbViews(), 0u);
    const auto& d = description->getDiagnostics();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NE(d[0].find("\"NoSuchView\""), std::string::npos);
    EXPECT_NE(d[1].find("cannot hold children"), std::string::npos);
    EXPECT_NE(d[2].find("includes itself"), std::string::npos);
}

TEST_F(UIDescriptionTest, ControllerMayMakeCustomViews)
{
    struct CustomController : TestController
    {
        using TestController::TestController;
        // Only "mine" gets a view from the controller. Any other name returns nullptr, and the
        // description builds from "class".
        CView* createView(const UIAttributes& attributes, const IUIDescription*) override
        {
            const std::string* custom =
                attributes.getAttributeValue(IUIDescription::kCustomViewName);
            return custom && *custom == "mine" ? new CTextLabel(CRect(), "made here") : nullptr;
        }
    };
    ASSERT_TRUE(description->parseText(R"({"vstgui-ui-description": {"templates": {
        "view": {"attributes": {"class": "CViewContainer"}, "children": {
            "a": {"attributes": {"custom-view-name": "mine", "class": "CTextLabel",
                                 "origin": "1, 2", "size": "3, 4"}},
            "b": {"attributes": {"custom-view-name": "theirs", "class": "CView"}}}}}}})"));
    Log log;
    CustomController controller("main", log);
    auto root = owned(description->createView("view", &controller));
    auto* container = root->asViewContainer();
    ASSERT_EQ(container->getNbViews(), 2u);
    auto* label = dynamic_cast<CTextLabel*>(container->getView(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "made here");
    // The node's origin (1, 2) and size (3, 4) are still applied to the controller's view, giving
    // CRect(1, 2, 4, 6).
    EXPECT_EQ(label->getViewSize(), CRect(1, 2, 4, 6));
    // "theirs" got nothing from the controller, so "b" is an ordinary CView.
    EXPECT_EQ(dynamic_cast<CTextLabel*>(container->getView(1)), nullptr);
}

// A creator whose apply is logged, derived from CControl's chain.
class LoggingCreator : public ViewCreatorAdapter
{
public:
    // Stores the name pointers as given, so they must outlive the creator; string literals do.
    // apply logs the view's size at the moment it runs and returns the preset answer.
    LoggingCreator(const char* viewName, const char* baseName, Log& sink, bool applyAnswer = true)
        : name(viewName), base(baseName), log(sink), answer(applyAnswer)
    {
    }
    IdStringPtr getViewName() const override { return name; }
    IdStringPtr getBaseViewName() const override { return base; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        // Every creation starts as a 1×1 label. Later steps show whether the "size" attribute was
        // applied.
        return new CTextLabel(CRect(0, 0, 1, 1));
    }
    // Returning false is what TestStopper uses to stop the chain.
    bool apply(CView* view, const UIAttributes&, const IUIDescription*) const override
    {
        log.push_back(std::string(name) + " apply, size " +
                      UIAttributes::pointToString(view->getViewSize().getSize()));
        return answer;
    }

private:
    const char* name;
    const char* base;
    Log& log;
    bool answer;
};

TEST(UIViewFactory, ChainRunsFromTheClassThroughItsBasesWithTheSizeLast)
{
    Log log;
    LoggingCreator creator("TestLabel", "CTextLabel", log);
    LoggingCreator impostor("TestLabel", "CView", log);
    LoggingCreator stopper("TestStopper", "CView", log, false);
    UIViewFactory::registerViewCreator(creator);
    // The impostor shares the name "TestLabel" but has a different base, CView. Since the first
    // registration wins, the chain goes through CTextLabel.
    UIViewFactory::registerViewCreator(impostor); // the first registration of a name wins
    UIViewFactory::registerViewCreator(stopper);
    UIViewFactory factory;
    UIAttributes attributes;
    attributes.setAttribute("class", "TestLabel");
    attributes.setAttribute("size", "30, 20");
    attributes.setAttribute("title", "Chained");
    auto view = owned(factory.createView(attributes, nullptr));
    ASSERT_TRUE(view);
    // The creator's own apply ran while the view was still 1×1, so the size is applied only after
    // the chain. The title "Chained" comes from the CTextLabel base in the chain.
    EXPECT_EQ(log, Log{"TestLabel apply, size 1, 1"});
    EXPECT_EQ(view->getViewSize(), CRect(0, 0, 30, 20));
    EXPECT_EQ(view.cast<CTextLabel>()->getText(), "Chained");
    EXPECT_STREQ(UIViewFactory::getViewName(view), "TestLabel");

    std::string value;
    EXPECT_TRUE(factory.getAttributeValue(view, "title", value, nullptr));
    EXPECT_EQ(value, "Chained");
    // Attribute types and list values also come from the base creators, for example the three text
    // alignments.
    EXPECT_EQ(factory.getAttributeType(view, "size"), IViewCreator::kPointType);
    EXPECT_EQ(factory.getAttributeType(view, "nothing"), IViewCreator::kUnknownType);
    IViewCreator::ConstStringPtrList alignments;
    EXPECT_TRUE(factory.getPossibleAttributeListValues(view, "text-alignment", alignments));
    EXPECT_EQ(alignments.size(), 3u);

    // An existing view gets the chain again.
    log.clear();
    UIAttributes moved;
    moved.setAttribute("origin", "7, 8");
    // Only the origin is given. The 30×20 size is kept, so the rect moves to (7, 8, 37, 28), and
    // TestLabel's apply runs once more.
    EXPECT_TRUE(factory.applyAttributeValues(view, moved, nullptr));
    EXPECT_EQ(view->getViewSize(), CRect(7, 8, 37, 28));
    EXPECT_EQ(log.size(), 1u);

    // A false answer stops the chain: no view attributes applied.
    log.clear();
    attributes.setAttribute("class", "TestStopper");
    auto stopped = owned(factory.createView(attributes, nullptr));
    ASSERT_TRUE(stopped);
    // The false answer from apply left the 1×1 size unapplied.
    EXPECT_EQ(stopped->getViewSize(), CRect(0, 0, 1, 1));

    // The impostor is not the creator registered under "TestLabel", so the real one stays.
    UIViewFactory::unregisterViewCreator(impostor); // not the registered one: no effect
    EXPECT_EQ(UIViewFactory::getViewCreator("TestLabel"), &creator);
    UIViewFactory::unregisterViewCreator(creator);
    UIViewFactory::unregisterViewCreator(stopper);
    EXPECT_EQ(UIViewFactory::getViewCreator("TestLabel"), nullptr);
    attributes.setAttribute("class", "TestLabel");
    // With no creator for the class, the factory itself returns nullptr. UIDescription substitutes
    // a container in that case instead.
    EXPECT_EQ(factory.createView(attributes, nullptr), nullptr);
}

// Registers itself while the program's static objects are built, as a product's creator does.
class StaticCreator : public ViewCreatorAdapter
{
public:
    // Registers itself in its constructor. staticCreator below is built during static
    // initialization, before any test runs, and stays registered for the whole program.
    StaticCreator() { UIViewFactory::registerViewCreator(*this); }
    IdStringPtr getViewName() const override { return "StaticView"; }
    IdStringPtr getBaseViewName() const override { return "CView"; }
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return new CView(CRect());
    }
};
StaticCreator staticCreator;

TEST(UIViewFactory, CreatorsRegisteredFromStaticObjectsJoinTheBuiltInOnes)
{
    EXPECT_EQ(UIViewFactory::getViewCreator("StaticView"), &staticCreator);
    EXPECT_NE(UIViewFactory::getViewCreator("CView"), nullptr);
    UIAttributes attributes;
    attributes.setAttribute("class", "StaticView");
    attributes.setAttribute("size", "3, 4");
    // "size" is still applied through the CView base named by getBaseViewName.
    auto view = owned(UIViewFactory().createView(attributes, nullptr));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->getViewSize(), CRect(0, 0, 3, 4));
}

TEST(UIViewFactory, ACreatorChainThatLoopsEnds)
{
    Log log;
    // Names itself as its base, so following the base names would never end by itself.
    LoggingCreator ownBase("TestLoop", "TestLoop", log); // names itself as its base
    UIViewFactory::registerViewCreator(ownBase);
    UIAttributes attributes;
    attributes.setAttribute("class", "TestLoop");
    auto view = owned(UIViewFactory().createView(attributes, nullptr));
    // Unregistered before the asserts, so a failed ASSERT cannot leave the creator registered
    // after the test.
    UIViewFactory::unregisterViewCreator(ownBase);
    ASSERT_TRUE(view);
    // The test only bounds the number of apply calls: more than one, and at most 64.
    EXPECT_GE(log.size(), 2u);
    EXPECT_LE(log.size(), 64u);
}

TEST(UIViewFactory, BuiltInCreatorsAndDefaultClass)
{
    UIViewFactory factory;
    UIViewFactory::StringPtrList names;
    factory.collectRegisteredViewNames(names);
    std::vector<std::string> all;
    for (const auto* n : names)
        all.push_back(*n);
    for (const char* expected :
         {"CView", "CViewContainer", "CControl", "CParamDisplay", "CTextLabel", "COnOffButton"})
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;
    names.clear();
    factory.collectRegisteredViewNames(names, "CControl");
    // Filtering by base "CControl" lists it and the three creators built on it.
    EXPECT_EQ(names.size(), 4u); // CControl, CParamDisplay, CTextLabel, COnOffButton

    UIAttributes noClass;
    // No "class" attribute gives a container.
    auto container = owned(factory.createView(noClass, nullptr));
    ASSERT_TRUE(container);
    EXPECT_NE(container->asViewContainer(), nullptr);
    UIAttributes abstract;
    abstract.setAttribute("class", "CControl");
    // "CControl" is a registered name, but no view is created for it.
    EXPECT_EQ(factory.createView(abstract, nullptr), nullptr);

    UIAttributes control;
    control.setAttribute("class", "COnOffButton");
    control.setAttribute("control-tag", "17");
    control.setAttribute("min-value", "-1");
    control.setAttribute("wheel-inc-value", "0.25");
    auto button = owned(factory.createView(control, nullptr));
    auto* b = button.cast<COnOffButton>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTag(), 17);
    EXPECT_EQ(b->getMin(), -1.f);
    EXPECT_EQ(b->getWheelInc(), 0.25f);
    std::string text;
    EXPECT_TRUE(factory.getAttributeValue(b, "control-tag", text, nullptr));
    EXPECT_EQ(text, "17");
    // An empty control-tag resets the tag to -1.
    control.setAttribute("control-tag", "");
    factory.applyAttributeValues(b, control, nullptr);
    EXPECT_EQ(b->getTag(), -1);
}

TEST(UIAttributes, NumbersPointsAndBooleansAsText)
{
    struct Written
    {
        double value;
        const char* text;
    };
    // Six significant digits in the shortest form: 1234567 becomes "1.23457e+06", 0.00001 becomes
    // "1e-05", and 1/3 becomes "0.333333".
    for (const auto& w : {Written{10, "10"}, Written{2.5, "2.5"}, Written{1234567, "1.23457e+06"},
                          Written{0.0001, "0.0001"}, Written{0.00001, "1e-05"},
                          Written{-0.5, "-0.5"}, Written{1. / 3., "0.333333"}})
        EXPECT_EQ(UIAttributes::doubleToString(w.value), w.text);
    EXPECT_EQ(UIAttributes::pointToString(CPoint(0, 0)), "0, 0");

    struct Read
    {
        const char* text;
        bool ok;
        double value;
    };
    // Surrounding spaces are accepted. A decimal comma, trailing characters, an empty string and
    // letters are all refused.
    for (const auto& r : {Read{"2.5", true, 2.5}, Read{" 2.5 ", true, 2.5}, Read{"1e3", true, 1000},
                          Read{"-4", true, -4}, Read{"2,5", false, 0}, Read{"2.5x", false, 0},
                          Read{"", false, 0}, Read{"abc", false, 0}})
    {
        // Preset to -99 so a failed parse can be seen to leave the value untouched.
        double v = -99.;
        EXPECT_EQ(UIAttributes::stringToDouble(r.text, v), r.ok) << r.text;
        EXPECT_EQ(v, r.ok ? r.value : -99.) << r.text;
    }

    struct PointCase
    {
        const char* text;
        bool ok;
        CPoint p;
    };
    // Exactly two numbers separated by a comma, with spaces optional. One number, three numbers, a
    // letter or an empty first part is refused.
    for (const auto& c : {PointCase{"10, 20", true, {10, 20}}, PointCase{"1.5,-2", true, {1.5, -2}},
                          PointCase{"10", false, {}}, PointCase{"10, 20, 30", false, {}},
                          PointCase{"a, 1", false, {}}, PointCase{", 1", false, {}}})
    {
        CPoint p(-1, -1);
        EXPECT_EQ(UIAttributes::stringToPoint(c.text, p), c.ok) << c.text;
        EXPECT_EQ(p, c.ok ? c.p : CPoint(-1, -1)) << c.text;
    }

    bool b = false;
    EXPECT_TRUE(UIAttributes::stringToBool("true", b));
    EXPECT_TRUE(b);
    // Only the exact lowercase "true" is accepted.
    EXPECT_FALSE(UIAttributes::stringToBool("True", b));
    EXPECT_FALSE(UIAttributes::stringToBool("1", b));
    int32_t i = 0;
    EXPECT_TRUE(UIAttributes::stringToInteger("-17", i));
    EXPECT_EQ(i, -17);
    EXPECT_FALSE(UIAttributes::stringToInteger("17.5", i));
    // Fractions and values beyond the int32_t range, such as 99999999999 > 2147483647, are
    // refused.
    EXPECT_FALSE(UIAttributes::stringToInteger("99999999999", i));
    CRect r;
    EXPECT_TRUE(UIAttributes::stringToRect("1, 2, 3, 4", r));
    EXPECT_EQ(r, CRect(1, 2, 3, 4));

    UIAttributes a;
    a.setAttribute("x", "1");
    a.setAttribute("y", "2");
    a.setAttribute("x", "3"); // replaced in place
    ASSERT_EQ(a.size(), 2u);
    // Replacing "x" keeps its first position, so begin() still yields it ahead of "y".
    EXPECT_EQ(a.begin()->second, "3");
    a.removeAttribute("x");
    EXPECT_FALSE(a.hasAttribute("x"));
    EXPECT_EQ(a.getAttributeValue("x"), nullptr);
}

} // namespace
