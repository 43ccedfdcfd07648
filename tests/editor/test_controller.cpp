// The controller's editor off screen: createView and createSubController, the real UI
// description (resource/plug.uidesc) built for the controller with its controls bound to the
// four parameters, the about box's text, two editors at once, and the orders in which about
// boxes end (with their editor, with their view, when their view cannot be built).

#include "source/controller/PlugAboutController.h"
#include "source/controller/PlugController.h"
#include "source/shared/plugdefs.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/edit_recorder.h"

#include "vstgui-ext/cslider.h"

#include "testing/offscreeneditors.h"
#include "testing/pixels.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/plugin-bindings/vst3editor.h"
#include "vstgui/uidescription/uidescription.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VSTGUI;
using orbisan::test::EditRecorder;
using orbisan::test::HostContext;
using orbisan::test::RecordingComponentHandler;
using orbisan::test::stateBytes;
using orbisan::test::streamOf;
using VSTGUI::Testing::clickView;
using VSTGUI::Testing::findView;

namespace {

using AboutBox = PlugController::AboutController;

// What the about box shows while its button is on.
const std::string kAboutText = std::string("1.0.0, VST3 ") + kPlugPlatform + "  ";

// Pixels of the rectangle that are much lighter than the editor's dark background (text).
int brightPixels(Testing::ImageSurface& surface, const CRect& rect)
{
    int count = 0;
    for (int y = static_cast<int>(rect.top); y < static_cast<int>(rect.bottom); ++y)
        for (int x = static_cast<int>(rect.left); x < static_cast<int>(rect.right); ++x)
        {
            const CColor c = surface.pixel(x, y);
            count += c.red + c.green + c.blue > 3 * 0x80 ? 1 : 0;
        }
    return count;
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setResourcePath(ORBISAN_RESOURCE_DIR);
        controller = Steinberg::owned(new PlugController());
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
    }
    void TearDown() override
    {
        controller->terminate();
        setResourcePath("");
    }

    // A new editor, attached off screen.
    IPtr<VST3Editor> openEditor()
    {
        IPtr<IPlugView> view = Steinberg::owned(controller->createView(ViewType::kEditor));
        auto editor = IPtr<VST3Editor>(dynamic_cast<VST3Editor*>(view.get()));
        EXPECT_TRUE(editor);
        if (editor)
        {
            EXPECT_EQ(editor->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultOk)
                << editor->getError();
        }
        return editor;
    }

    template <typename T>
    static T* controlOf(VST3Editor* editor, ParamID id)
    {
        return findView<T>(editor->getFrame(),
                           [&](T* c) { return c->getTag() == static_cast<int32_t>(id); });
    }
    static std::string valueText(VST3Editor* editor, ParamID id)
    {
        auto* display = findView<CParamDisplay>(editor->getFrame(), [&](CParamDisplay* d) {
            return d->getTag() == static_cast<int32_t>(id) && !dynamic_cast<CTextLabel*>(d);
        });
        return display ? display->getValueText() : "(no value display)";
    }

    Testing::OffscreenEditors offscreen;
    HostContext host;
    RecordingComponentHandler handler;
    IPtr<PlugController> controller;
    int parent = 0; // stands for the host's window
};

// "editor", exactly, gives the editor (its size known at once, nothing opened yet) and sets the
// linear knob mode; every other name gives nothing.
TEST_F(EditorTest, CreateViewMakesTheEditorForEditorOnly)
{
    controller->setKnobMode(kCircularMode);
    IPtr<IPlugView> view = Steinberg::owned(controller->createView("editor"));
    ASSERT_TRUE(view);
    EXPECT_EQ(EditController::getHostKnobMode(), kLinearMode);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 480);
    EXPECT_EQ(size.getHeight(), 250);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    EXPECT_TRUE(offscreen.windows().empty());
    EXPECT_TRUE(controller->getAboutControllers().empty());

    for (const char* name : {"Editor", "editorX", "edito", "", "view"})
        EXPECT_EQ(controller->createView(name), nullptr) << name;
    EXPECT_EQ(controller->createView(nullptr), nullptr);
}

// Each "AboutController" is a new about box in the list, which it leaves when destroyed; other
// names give nothing and leave the list alone.
TEST_F(EditorTest, CreateSubControllerMakesAboutBoxes)
{
    IController* first = controller->createSubController("AboutController", nullptr, nullptr);
    IController* second = controller->createSubController("AboutController", nullptr, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    using List = std::vector<AboutBox*>;
    EXPECT_EQ(controller->getAboutControllers(),
              (List{dynamic_cast<AboutBox*>(first), dynamic_cast<AboutBox*>(second)}));

    for (const char* name : {"editor", "aboutController", "AboutController2", ""})
        EXPECT_EQ(controller->createSubController(name, nullptr, nullptr), nullptr) << name;
    EXPECT_EQ(controller->createSubController(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(controller->getAboutControllers().size(), 2u);

    delete first;
    EXPECT_EQ(controller->getAboutControllers(), (List{dynamic_cast<AboutBox*>(second)}));
    delete second;
    EXPECT_TRUE(controller->getAboutControllers().empty());
}

// The editor as a user sees it: the four parameters with their names and value texts, the two
// switches and the about box; the picture is kept with the test output.
TEST_F(EditorTest, ShowsTheFourParameters)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor && editor->getFrame());
    EXPECT_EQ(offscreen.openCount(), 1u);

    for (const char* title : {"Mix", "Delay", "Shift Bypass", "Bypass"})
        EXPECT_TRUE(findView<CTextLabel>(editor->getFrame(), [&](CTextLabel* l) {
            return l->getText() == title;
        })) << title;
    EXPECT_EQ(valueText(editor, kMixId), "50");
    EXPECT_EQ(valueText(editor, kDelayId), "50");
    EXPECT_EQ(valueText(editor, kShiftBypassId), "Off");
    EXPECT_EQ(valueText(editor, kBypassId), "Off");
    EXPECT_TRUE(controlOf<COnOffButton>(editor, kShiftBypassId));
    EXPECT_TRUE(controlOf<COnOffButton>(editor, kBypassId));
    // The sliders, "Mix" following the global mode, "Delay" naming "VQ free click".
    auto* mix = controlOf<CSlider>(editor, kMixId);
    auto* delay = controlOf<CSlider>(editor, kDelayId);
    ASSERT_TRUE(mix && delay);
    EXPECT_EQ(mix->getValue(), 0.5f);
    EXPECT_EQ(delay->getValue(), 0.5f);
    EXPECT_EQ(mix->getSliderMode(), CSliderMode::UseGlobal);
    EXPECT_EQ(delay->getSliderMode(), CSliderMode::VQFreeClick);
    EXPECT_TRUE(mix->getHandle());
    ASSERT_EQ(controller->getAboutControllers().size(), 1u);
    const AboutBox* about = controller->getAboutControllers().front();
    ASSERT_TRUE(about->getLabel() && about->getButton());
    EXPECT_EQ(about->getLabel()->getText(), "");

    Testing::ImageSurface surface(480, 250);
    Testing::paintEditor(*editor, surface);
    EXPECT_TRUE(surface.writePNG(::testing::TempDir() + "editor_controller.png"));
    // Light text on the dark background: the name and the value text of "Mix" are drawn.
    EXPECT_GT(brightPixels(surface, CRect(16, 64, 100, 86)), 20);
    EXPECT_GT(brightPixels(surface, CRect(384, 64, 440, 86)), 20);
}

// A click on a switch reaches the host as one begin, one perform with the new value and one
// end; the value text follows.
TEST_F(EditorTest, SwitchClicksReachTheHostOnce)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    for (ParamID id : {kBypassId, kShiftBypassId})
    {
        SCOPED_TRACE(id);
        handler.clear();
        auto* button = controlOf<COnOffButton>(editor, id);
        ASSERT_TRUE(button);
        clickView(*editor, button);
        const std::string n = std::to_string(id);
        EXPECT_EQ(handler.log(),
                  (std::vector<std::string>{"begin " + n, "perform " + n + " 1", "end " + n}));
        EXPECT_EQ(controller->getParamNormalized(id), 1.);
        EXPECT_EQ(valueText(editor, id), "On");
    }
}

// Changes from the host and from a restored state move the controls and their texts, and are
// not sent back to the host.
TEST_F(EditorTest, HostChangesMoveTheControls)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    controller->setParamNormalized(kBypassId, 1.);
    EXPECT_EQ(controlOf<COnOffButton>(editor, kBypassId)->getValue(), 1.f);
    EXPECT_EQ(valueText(editor, kBypassId), "On");

    ASSERT_EQ(controller->setComponentState(streamOf(stateBytes({0.25, 1., 0.75}, 0))), kResultOk);
    EXPECT_EQ(valueText(editor, kMixId), "25");
    EXPECT_EQ(valueText(editor, kDelayId), "75");
    EXPECT_EQ(valueText(editor, kShiftBypassId), "On");
    EXPECT_EQ(valueText(editor, kBypassId), "Off");
    EXPECT_EQ(controlOf<COnOffButton>(editor, kShiftBypassId)->getValue(), 1.f);
    EXPECT_EQ(controlOf<COnOffButton>(editor, kBypassId)->getValue(), 0.f);
    EXPECT_EQ(controlOf<CSlider>(editor, kMixId)->getValue(), 0.25f);
    EXPECT_EQ(controlOf<CSlider>(editor, kDelayId)->getValue(), 0.75f);
    EXPECT_TRUE(handler.edits.empty());
}

// An Alt-click on a slider gives its parameter's default (50 %), the arrow keys step it after
// a click gave it the focus: each an edit of its own.
TEST_F(EditorTest, SlidersTakeTheDefaultAndTheArrowKeys)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    controller->setParamNormalized(kMixId, 0.8);
    auto* mix = controlOf<CSlider>(editor, kMixId);
    ASSERT_TRUE(mix);
    clickView(*editor, mix, kLButton | kAlt);
    EXPECT_EQ(handler.log(), (std::vector<std::string>{"begin 0", "perform 0 0.5", "end 0"}));
    EXPECT_EQ(controller->getParamNormalized(kMixId), 0.5);

    handler.clear();
    EXPECT_EQ(editor->getFrame()->getFocusView(), mix);
    EXPECT_EQ(editor->onKeyDown(0, VKEY_RIGHT, 0), kResultTrue);
    EXPECT_EQ(editor->onKeyDown(0, VKEY_LEFT, 1 /* Shift: a tenth */), kResultTrue);
    EXPECT_EQ(handler.log(), (std::vector<std::string>{"begin 0", "perform 0 0.6", "end 0",
                                                       "begin 0", "perform 0 0.59", "end 0"}));
    EXPECT_EQ(valueText(editor, kMixId), "59");
}

// The about button shows the version, format and platform the module was built for, and hides
// them again; it edits no parameter.
TEST_F(EditorTest, AboutButtonShowsTheAboutText)
{
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_STREQ(kPlugPlatform, "x86_64-linux");
#endif
    EXPECT_EQ(kAboutText.size(), 7u + 5u + std::string(kPlugPlatform).size() + 2u);
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    const AboutBox* about = controller->getAboutControllers().front();
    clickView(*editor, about->getButton());
    EXPECT_EQ(about->getLabel()->getText(), kAboutText);
    clickView(*editor, about->getButton());
    EXPECT_EQ(about->getLabel()->getText(), "");
    EXPECT_TRUE(handler.edits.empty());
}

// Two editors at once have an about box each; closing one takes exactly its own from the list,
// and the other keeps working. An editor closed and attached again builds a new one.
TEST_F(EditorTest, TwoEditorsHaveTheirOwnAboutBoxes)
{
    auto first = openEditor();
    auto second = openEditor();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(controller->getAboutControllers().size(), 2u);
    AboutBox* secondAbout = controller->getAboutControllers()[1];
    EXPECT_EQ(offscreen.openCount(), 2u);

    EXPECT_EQ(first->removed(), kResultOk);
    EXPECT_EQ(controller->getAboutControllers(), std::vector<AboutBox*>{secondAbout});
    EXPECT_EQ(offscreen.openCount(), 1u);
    EXPECT_EQ(first->getFrame(), nullptr);
    clickView(*second, secondAbout->getButton());
    EXPECT_EQ(secondAbout->getLabel()->getText(), kAboutText);

    // The host changes a parameter: only the open editor follows, the closed one is unbound.
    controller->setParamNormalized(kBypassId, 1.);
    EXPECT_EQ(valueText(second, kBypassId), "On");

    ASSERT_EQ(first->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_EQ(controller->getAboutControllers().size(), 2u);
    EXPECT_EQ(controller->getAboutControllers()[0], secondAbout);
    EXPECT_EQ(valueText(first, kBypassId), "On");
    EXPECT_EQ(second->removed(), kResultOk);
    EXPECT_EQ(first->removed(), kResultOk);
    EXPECT_TRUE(controller->getAboutControllers().empty());
    EXPECT_EQ(offscreen.openCount(), 0u);
}

// The editor's timers call the host too: the wheel edit's closing timer (endEdit) and the
// ramp of a press beside the handle (performEdit at each step). The host closes the editor
// inside that call and drops its last reference: nothing of the editor is touched afterwards
// (the ASan pass), every begin has its end, and no timer is left running.
TEST_F(EditorTest, HostClosesTheEditorInsideACallFromATimer)
{
    using Kind = EditRecorder::Kind;
    using Hook = RecordingComponentHandler::Hook;
    const struct
    {
        const char* name;
        Hook RecordingComponentHandler::*hook; // the call inside which the host closes
        std::function<void(CFrame*, CSlider*)> start;
    } cases[] = {
        {"wheel edit's timer: endEdit", &RecordingComponentHandler::onEndEdit,
         [](CFrame* frame, CSlider* mix) {
             CPoint where = mix->getViewSize().getCenter();
             mix->getParentView()->localToFrame(where);
             frame->platformOnMouseWheel(where, kMouseWheelAxisX, -1.f, 0);
         }},
        {"ramp step: performEdit", &RecordingComponentHandler::onPerformEdit,
         [](CFrame* frame, CSlider* mix) {
             CSliderBase::setGlobalMode(CSliderMode::Ramp);
             CPoint where(mix->getViewSize().right - 5., mix->getViewSize().getCenter().y);
             mix->getParentView()->localToFrame(where);
             frame->platformOnMouseDown(where, kLButton); // held
         }},
    };
    const CSliderMode globalMode = CSliderBase::getGlobalMode();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingComponentHandler reacting;
        controller->setComponentHandler(&reacting);
        // The fixture's handler comes back however this case ends.
        const struct Restore
        {
            ~Restore() { controller->setComponentHandler(handler); }
            PlugController* controller;
            IComponentHandler* handler;
        } restore{controller, &handler};
        controller->setParamNormalized(kMixId, 0.2);
        auto editor = openEditor();
        ASSERT_TRUE(editor);
        auto* mix = controlOf<CSlider>(editor, kMixId);
        ASSERT_TRUE(mix);
        c.start(editor->getFrame(), mix);
        // Once, inside the first such call for "Mix".
        bool reacted = false;
        reacting.*c.hook = [&](ParamID called) {
            if (called != kMixId || std::exchange(reacted, true))
                return;
            EXPECT_EQ(editor->removed(), kResultOk);
            editor = nullptr; // the host's last reference
        };
        offscreen.timers.advance(1000);
        CSliderBase::setGlobalMode(globalMode);
        EXPECT_FALSE(editor) << "the call never came";
        EXPECT_EQ(offscreen.openCount(), 0u);
        EXPECT_EQ(offscreen.timers.runningCount(), 0u);
        EXPECT_EQ(reacting.count(Kind::Begin, kMixId), 1u);
        EXPECT_EQ(reacting.count(Kind::End, kMixId), 1u)
            << ::testing::PrintToString(reacting.log());
        EXPECT_EQ(reacting.edits.back().kind, Kind::End);
    }
}

// Released while attached (a host that skips removed), the editor closes itself first.
TEST_F(EditorTest, ReleasingAnAttachedEditorClosesIt)
{
    auto editor = openEditor();
    ASSERT_TRUE(editor);
    clickView(*editor, controller->getAboutControllers().front()->getButton());
    editor = nullptr;
    EXPECT_TRUE(controller->getAboutControllers().empty());
    EXPECT_EQ(offscreen.openCount(), 0u);
}

//--- the about box on its own -------------------------------------------------------------------

class AboutBoxTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        about = dynamic_cast<AboutBox*>(
            controller->createSubController("AboutController", nullptr, nullptr));
        ASSERT_TRUE(about);
        label = makeOwned<CTextLabel>(CRect(0, 0, 100, 20), "a title");
        button = makeOwned<COnOffButton>(CRect(0, 0, 20, 20));
    }
    void TearDown() override
    {
        delete about;
        EditorTest::TearDown();
    }

    CView* verify(CView* view) { return about->verifyView(view, UIAttributes(), nullptr); }

    AboutBox* about = nullptr;
    SharedPointer<CTextLabel> label;
    SharedPointer<COnOffButton> button;
};

// The label is empty from its verification on, shows the about text while the button's value
// is not 0 (already when the button is verified), and verifyView hands every view back.
TEST_F(AboutBoxTest, LabelFollowsTheButton)
{
    EXPECT_EQ(verify(label), label.get());
    EXPECT_EQ(label->getText(), "");
    button->setValue(1.f);
    EXPECT_EQ(verify(button), button.get());
    EXPECT_EQ(label->getText(), kAboutText);

    const struct
    {
        float value;
        std::string text;
    } cases[] = {{0.f, ""}, {0.5f, kAboutText}, {1.f, kAboutText}, {0.f, ""}};
    for (const auto& c : cases)
    {
        button->setValue(c.value);
        button->valueChanged();
        EXPECT_EQ(label->getText(), c.text) << c.value;
    }

    // Another control of the scope changes nothing; neither does a view of another kind.
    auto other = makeOwned<COnOffButton>(CRect(0, 0, 20, 20));
    auto container = makeOwned<CViewContainer>(CRect(0, 0, 10, 10));
    EXPECT_EQ(verify(container), container.get());
    other->setValue(1.f);
    about->valueChanged(other);
    EXPECT_EQ(label->getText(), "");
}

// The label and the button tell the about box when they are deleted; it then touches neither,
// and a value change with no label goes nowhere.
TEST_F(AboutBoxTest, ForgetsViewsThatAreDeleted)
{
    verify(label);
    verify(button);
    label = nullptr;
    EXPECT_EQ(about->getLabel(), nullptr);
    button->setValue(1.f);
    button->valueChanged();
    button = nullptr;
    EXPECT_EQ(about->getButton(), nullptr);
}

// With two labels and two buttons in its scope it keeps the last of each and lets go of the
// others: the first button no longer reaches it, the first label no longer shows anything.
TEST_F(AboutBoxTest, KeepsTheLastLabelAndButton)
{
    auto label2 = makeOwned<CTextLabel>(CRect(0, 0, 100, 20), "second");
    auto button2 = makeOwned<COnOffButton>(CRect(0, 0, 20, 20));
    verify(label);
    verify(button);
    verify(label2);
    verify(button2);
    button->setValue(1.f);
    button->valueChanged();
    EXPECT_EQ(label2->getText(), "");
    button2->setValue(1.f);
    button2->valueChanged();
    EXPECT_EQ(label2->getText(), kAboutText);
    EXPECT_EQ(label->getText(), "");
    label = nullptr; // deleting the views it let go of reaches it no more
    button = nullptr;
    EXPECT_EQ(about->getLabel(), label2.get());
}

//--- the ends of an about box -------------------------------------------------------------------

// Builds a description's views for the controller as the editor does (its sub-controllers),
// without an editor.
class SubControllerSource : public IController
{
public:
    explicit SubControllerSource(PlugController& owner) : controller(owner) {}
    void valueChanged(CControl*) override {}
    IController* createSubController(UTF8StringPtr name, const IUIDescription* desc) override
    {
        return controller.createSubController(name, desc, nullptr);
    }

private:
    PlugController& controller;
};

std::string aboutDescription(const std::string& aboutNode)
{
    return R"({"vstgui-ui-description": {"templates": {"view": {
        "attributes": {"class": "CViewContainer", "size": "200, 100"},
        "children": {"About": )" +
           aboutNode + "}}}}}";
}

// A view that carries its about box and is deleted: its children go first (each telling the
// about box), then the about box, which leaves the list without touching them.
TEST_F(EditorTest, AboutBoxEndsWithItsView)
{
    auto description = makeOwned<UIDescription>(CResourceDescription(""));
    ASSERT_TRUE(description->parseText(aboutDescription(R"({
        "attributes": {"class": "CViewContainer", "size": "200, 50", "sub-controller": "AboutController"},
        "children": {
            "Text": {"attributes": {"class": "CTextLabel", "size": "150, 20", "title": "x"}},
            "Button": {"attributes": {"class": "COnOffButton", "size": "20, 20"}}}})")));
    SubControllerSource source(*controller);
    CView* root = description->createView("view", &source);
    ASSERT_TRUE(root);
    ASSERT_EQ(controller->getAboutControllers().size(), 1u);
    AboutBox* about = controller->getAboutControllers().front();
    ASSERT_TRUE(about->getLabel() && about->getButton());
    about->getButton()->setValue(1.f);
    about->getButton()->valueChanged();
    EXPECT_EQ(about->getLabel()->getText(), kAboutText);
    root->forget();
    EXPECT_TRUE(controller->getAboutControllers().empty());
}

// A view that cannot be built (it names a template that does not exist) takes its about box
// with it at once; the about box never knew a view.
TEST_F(EditorTest, AboutBoxOfAViewThatFailsEndsAtOnce)
{
    auto description = makeOwned<UIDescription>(CResourceDescription(""));
    ASSERT_TRUE(description->parseText(aboutDescription(
        R"({"attributes": {"template": "missing", "sub-controller": "AboutController"}})")));
    SubControllerSource source(*controller);
    auto root = VSTGUI::owned(description->createView("view", &source));
    ASSERT_TRUE(root);
    EXPECT_TRUE(controller->getAboutControllers().empty());
}

} // namespace
