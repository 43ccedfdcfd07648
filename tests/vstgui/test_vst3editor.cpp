// VST3Editor off screen, with an edit controller of the test's own: the size before attached,
// what attached refuses (leaving nothing behind), edits reaching the host once, parameter
// changes moving the controls (plain values for parameters with steps), keys from the host, tag
// changes, and sub-controllers deleted before their views when the editor closes.

#include "tests/support/edit_recorder.h"

#include "testing/offscreeneditors.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include "base/source/fstring.h"
#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VSTGUI;
using VSTGUI::Testing::clickView;
using VSTGUI::Testing::findView;
using namespace Steinberg;
using namespace Steinberg::Vst;
using orbisan::test::RecordingComponentHandler;

namespace {

using Log = std::vector<std::string>;

const std::string kDescription = std::string(VSTGUI_TEST_RESOURCES) + "/vst3editor.uidesc";

constexpr ParamID kLevel = 7;  // continuous
constexpr ParamID kSteps = 8;  // plain values 0, 1, 2
constexpr ParamID kLocked = 9; // read-only

// The sub-controller "Box": it watches the views it verifies and logs its own end and theirs.
class BoxController : public IController, public ViewListenerAdapter
{
public:
    explicit BoxController(Log& events) : log(events) {}
    ~BoxController() override
    {
        for (CView* view : views)
            view->unregisterViewListener(this);
        log.push_back("box deleted");
    }
    void valueChanged(CControl*) override {}
    CView* verifyView(CView* view, const UIAttributes&, const IUIDescription*) override
    {
        view->registerViewListener(this);
        views.push_back(view);
        return view;
    }
    void viewWillDelete(CView* view) override
    {
        log.push_back("view deleted");
        view->unregisterViewListener(this);
        views.erase(std::remove(views.begin(), views.end(), view), views.end());
    }

private:
    Log& log;
    std::vector<CView*> views;
};

class TestController : public EditController, public VST3EditorDelegate
{
public:
    tresult PLUGIN_API initialize(FUnknown* context) override
    {
        EditController::initialize(context);
        parameters.addParameter(new RangeParameter(STR16("Level"), kLevel, nullptr, 0., 1., 0.5));
        parameters.addParameter(new RangeParameter(STR16("Steps"), kSteps, nullptr, 0., 2., 0., 2));
        parameters.addParameter(STR16("Locked"), nullptr, 1, 0., ParameterInfo::kIsReadOnly,
                                kLocked);
        return kResultOk;
    }
    IController* createSubController(UTF8StringPtr name, const IUIDescription*,
                                     VST3Editor*) override
    {
        log.push_back(std::string("create ") + name);
        return std::string(name) == "Box" ? new BoxController(log) : nullptr;
    }
    void didOpen(VST3Editor*) override { log.push_back("didOpen"); }
    void willClose(VST3Editor*) override { log.push_back("willClose"); }

    std::string text(ParamID id, ParamValue normalized)
    {
        String128 s{};
        getParamStringByValue(id, normalized, s);
        String converted(s);
        converted.toMultiByte(kCP_Utf8);
        return converted.text8();
    }

    Log log;
};

std::string text(const ViewRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

class VST3EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = Steinberg::owned(new TestController);
        controller->initialize(nullptr);
        controller->setComponentHandler(&handler);
    }
    void TearDown() override { controller->terminate(); }

    IPtr<VST3Editor> makeEditor(const char* templateName = "view",
                                const std::string& file = kDescription)
    {
        return Steinberg::owned(new VST3Editor(controller, templateName, file.c_str()));
    }
    IPtr<VST3Editor> openEditor()
    {
        auto editor = makeEditor();
        EXPECT_EQ(editor->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultOk)
            << editor->getError();
        return editor;
    }

    // A control of that class and tag (value displays: no text labels).
    template <typename T>
    static T* control(VST3Editor* editor, ParamID tag)
    {
        return findView<T>(editor->getFrame(), [&](T* c) {
            return c->getTag() == static_cast<int32_t>(tag) &&
                   (std::is_same<T, CTextLabel>::value || !dynamic_cast<CTextLabel*>(c));
        });
    }

    Testing::OffscreenEditors offscreen;
    RecordingComponentHandler handler;
    IPtr<TestController> controller;
    int parent = 0;
};

// Hosts ask the size before attached; it is the template's and stays so.
TEST_F(VST3EditorTest, HasTheTemplatesFixedSize)
{
    auto editor = makeEditor();
    ViewRect size;
    ASSERT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(text(size), "0,0 200,100");
    EXPECT_EQ(editor->canResize(), kResultFalse);
    ViewRect asked(10, 10, 500, 500);
    EXPECT_EQ(editor->checkSizeConstraint(&asked), kResultTrue);
    EXPECT_EQ(text(asked), "10,10 210,110");
    ViewRect same(0, 0, 200, 100), other(0, 0, 300, 100);
    EXPECT_EQ(editor->onSize(&same), kResultTrue);
    EXPECT_EQ(editor->onSize(&other), kResultFalse);
    ASSERT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(text(size), "0,0 200,100");
    EXPECT_TRUE(offscreen.windows().empty());
}

// Each refusal answers kResultFalse with a reason, builds no view and leaves no window.
TEST_F(VST3EditorTest, AttachedRefusesCleanly)
{
    const struct
    {
        const char* name;
        const char* templateName;
        std::string file;
        const char* type;
        bool parent;
        std::string refusal;
    } cases[] = {
        {"another platform", "view", kDescription, kPlatformTypeHWND, true, ""},
        {"no parent", "view", kDescription, kPlatformTypeX11EmbedWindowID, false, ""},
        {"no such template", "missing", kDescription, kPlatformTypeX11EmbedWindowID, true, ""},
        {"template without a size", "sized", kDescription, kPlatformTypeX11EmbedWindowID, true, ""},
        {"no such file", "view", kDescription + ".missing", kPlatformTypeX11EmbedWindowID, true,
         ""},
        {"no window", "view", kDescription, kPlatformTypeX11EmbedWindowID, true, "no window here"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        controller->log.clear();
        offscreen.refusal = c.refusal;
        auto editor = makeEditor(c.templateName, c.file);
        EXPECT_EQ(editor->attached(c.parent ? &parent : nullptr, c.type), kResultFalse);
        EXPECT_NE(editor->getError(), "");
        if (!c.refusal.empty())
        {
            EXPECT_EQ(editor->getError(), c.refusal);
        }
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_EQ(editor->removed(), kResultFalse);
        EXPECT_EQ(offscreen.openCount(), 0u);
        EXPECT_EQ(controller->log, Log{});
    }

    offscreen.refusal.clear();
    auto editor = openEditor();
    EXPECT_EQ(editor->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(offscreen.openCount(), 1u);
    EXPECT_EQ(editor->getError(), "the editor is attached already");
}

// The X11 window needs the host's run loop; a host that offers none gets a clear refusal.
TEST(VST3EditorX11, AttachedWithoutARunLoopRefuses)
{
    auto controller = Steinberg::owned(new TestController);
    controller->initialize(nullptr);
    auto editor = Steinberg::owned(new VST3Editor(controller, "view", kDescription.c_str()));
    int parent = 0;
    EXPECT_EQ(editor->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_NE(editor->getError().find("run loop"), std::string::npos) << editor->getError();
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(controller->log, Log{});
    controller->terminate();
}

// A click, and nested edits, reach the host as one begin, one perform per value change and one
// end; a value change outside an edit, and controls without a parameter, send nothing.
TEST_F(VST3EditorTest, EditsReachTheHostOnce)
{
    auto editor = openEditor();
    auto* steps = control<COnOffButton>(editor, kSteps);
    ASSERT_TRUE(steps);
    clickView(*editor, steps);
    EXPECT_EQ(handler.log(), (Log{"begin 8", "perform 8 1", "end 8"}));
    EXPECT_EQ(steps->getValue(), 2.f);
    EXPECT_EQ(controller->getParamNormalized(kSteps), 1.);

    handler.clear();
    steps->beginEdit();
    steps->beginEdit();
    steps->setValue(1.f);
    steps->valueChanged();
    steps->endEdit();
    steps->setValue(0.f);
    steps->valueChanged();
    steps->endEdit();
    EXPECT_EQ(handler.log(), (Log{"begin 8", "perform 8 0.5", "perform 8 0", "end 8"}));

    handler.clear();
    steps->setValue(2.f);
    steps->valueChanged();
    clickView(*editor, control<COnOffButton>(editor, 99));
    clickView(*editor, control<COnOffButton>(editor, kLocked));
    EXPECT_EQ(handler.log(), Log{});
}

// Parameter changes move their controls: plain values for a parameter with steps, normalised
// ones otherwise; value displays show the parameter's text, a text label keeps its own; a
// read-only parameter's control takes no mouse input. Nothing goes back to the host.
TEST_F(VST3EditorTest, ParameterChangesMoveTheControls)
{
    auto editor = openEditor();
    EXPECT_EQ(control<CParamDisplay>(editor, kLevel)->getValueText(),
              controller->text(kLevel, 0.5));
    controller->setParamNormalized(kSteps, 0.5);
    controller->setParamNormalized(kLevel, 0.25);
    auto* steps = control<COnOffButton>(editor, kSteps);
    EXPECT_EQ(steps->getMax(), 2.f);
    EXPECT_EQ(steps->getValue(), 1.f);
    EXPECT_EQ(control<CParamDisplay>(editor, kSteps)->getValueText(),
              controller->text(kSteps, 0.5));
    EXPECT_EQ(control<CTextLabel>(editor, kSteps)->getText(), "a label");
    EXPECT_FLOAT_EQ(control<CParamDisplay>(editor, kLevel)->getValue(), 0.25f);
    EXPECT_EQ(control<CParamDisplay>(editor, kLevel)->getValueText(),
              controller->text(kLevel, 0.25));
    EXPECT_FALSE(control<COnOffButton>(editor, kLocked)->getMouseEnabled());
    EXPECT_TRUE(steps->getMouseEnabled());
    EXPECT_EQ(handler.log(), Log{});
}

// A control given another tag follows the other parameter.
TEST_F(VST3EditorTest, ATagChangeMovesTheBinding)
{
    auto editor = openEditor();
    auto* steps = control<COnOffButton>(editor, kSteps);
    steps->setTag(kLevel);
    controller->setParamNormalized(kSteps, 1.);
    EXPECT_EQ(steps->getMax(), 1.f);
    EXPECT_FLOAT_EQ(steps->getValue(), 0.5f); // Level's value
    controller->setParamNormalized(kLevel, 1.);
    EXPECT_EQ(steps->getValue(), 1.f);
    clickView(*editor, steps);
    EXPECT_EQ(handler.log(), (Log{"begin 7", "perform 7 0", "end 7"}));
}

// Keys the host forwards reach the focus view (the button a click gave the focus): Return
// switches it, Return with Shift is not taken.
TEST_F(VST3EditorTest, KeysFromTheHost)
{
    auto editor = openEditor();
    const int16 kReturn = VKEY_RETURN;
    EXPECT_EQ(editor->onKeyDown(0, kReturn, 0), kResultFalse); // no focus yet
    clickView(*editor, control<COnOffButton>(editor, kSteps));
    handler.clear();
    EXPECT_EQ(editor->onKeyDown(0, kReturn, 0), kResultTrue);
    EXPECT_EQ(handler.log(), (Log{"begin 8", "perform 8 0", "end 8"}));
    EXPECT_EQ(editor->onKeyDown(0, kReturn, 1 /* Shift */), kResultFalse);
    editor->removed();
    EXPECT_EQ(editor->onKeyDown(0, kReturn, 0), kResultFalse);
    EXPECT_EQ(editor->onWheel(1.f), kResultFalse);
}

// Closing deletes a sub-controller while its views still exist, then the views go; the editor
// opens again with new ones.
TEST_F(VST3EditorTest, ClosingDeletesSubControllersBeforeTheirViews)
{
    auto editor = openEditor();
    EXPECT_EQ(controller->log, (Log{"create Box", "didOpen"}));
    controller->log.clear();
    EXPECT_EQ(editor->removed(), kResultOk);
    EXPECT_EQ(controller->log, (Log{"willClose", "box deleted"}));
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(offscreen.openCount(), 0u);

    controller->log.clear();
    ASSERT_EQ(editor->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(controller->log, (Log{"create Box", "didOpen"}));
    controller->setParamNormalized(kSteps, 1.);
    EXPECT_EQ(control<COnOffButton>(editor, kSteps)->getValue(), 2.f);
}

} // namespace
