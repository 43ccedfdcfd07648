// The slider's view creator: registration, every attribute read from a UI description and
// written back as text, mode names and the legacy "free-click", orientation, texts that do not
// read, and a slider from a description that behaves like one built in code.

#include "tests/slider/SliderTestSupport.h"
#include "testing/manualtimerservice.h"
#include "testing/pixels.h"
#include "testing/testframe.h"
#include "vstgui-ext/sliderviewcreator.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uidescription.h"
#include "vstgui/uidescription/uiviewfactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace SliderTest;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The description's bitmap "knob" is 20 x 10; "Frame" is a colour of its own.
const char* const kDescription = R"({"vstgui-ui-description": {
  "bitmaps": { "knob": { "path": "slider-knob.png" } },
  "colors": { "Frame": "#5a6470ff" },
  "control-tags": { "Mix": "0" },
  "templates": { "view": {
    "attributes": { "class": "CViewContainer", "origin": "0, 0", "size": "300, 100" },
    "children": { "CSlider": { "attributes": {
      "class": "CSlider", "origin": "10, 20", "size": "202, 10", "control-tag": "Mix",
      "handle-bitmap": "knob", "draw-frame": "true", "draw-back": "true", "draw-value": "true",
      "frame-width": "2", "draw-frame-color": "Frame", "draw-back-color": "#000000ff",
      "draw-value-color": "#4aa3dfff" } } } } } } })";

// Fixture that parses the embedded description for each test and fetches the creator registered
// for "CSlider". Tests build sliders through the factory, then read each attribute back as the
// text the creator writes.
class SliderViewCreator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The knob image is written into this folder, which becomes the resource path, so the
        // description's relative "slider-knob.png" points into it.
        folder = Testing::makeProcessFolder("slider-viewcreator");
        setResourcePath(folder);
        // A solid 20 x 10 image, the size the description's comment gives "knob".
        ASSERT_TRUE(Testing::writePatternPNG(folder + "/slider-knob.png", 20, 10,
                                             [](int, int) { return CColor(200, 0, 0); }));
        description = owned(new UIDescription(CResourceDescription("unused.uidesc")));
        ASSERT_TRUE(description->parseText(kDescription));
        creator = UIViewFactory::getViewCreator("CSlider");
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_NE(creator, nullptr);
    }
    void TearDown() override
    {
        // The description is released before its folder is deleted and the resource path cleared,
        // so no test sees another's files or path.
        description = nullptr;
        std::filesystem::remove_all(folder);
        setResourcePath("");
    }

    // A slider built by the view factory from these attributes.
    SharedPointer<CSlider> build(const Attributes& attributes)
    {
        UIAttributes attrs;
        // The class is set first so the factory picks the CSlider creator; the other attributes
        // follow in the given order.
        attrs.setAttribute("class", "CSlider");
        for (const auto& a : attributes)
            attrs.setAttribute(a.first, a.second);
        CView* view = factory.createView(attrs, description);
        // A view of another class gives null here, which fails the check.
        auto* slider = dynamic_cast<CSlider*>(view);
        EXPECT_NE(slider, nullptr);
        // owned adopts the reference the new view starts with, so the returned pointer holds the
        // only one.
        return owned(slider);
    }
    // The attribute's text as the creator writes it; "(none)" when it answers false.
    std::string text(CView* view, const std::string& name, std::string value = std::string())
    {
        // The caller's starting value shows whether a successful call wrote anything: with "kept"
        // passed, a true answer that wrote nothing returns "kept".
        return creator->getAttributeValue(view, name, value, description) ? value : "(none)";
    }

    std::string folder;
    SharedPointer<UIDescription> description;
    UIViewFactory factory;
    // Taken from the factory's registry; the fixture never deletes it.
    const IViewCreator* creator = nullptr;
};

TEST_F(SliderViewCreator, TheCreatorOfCSliderMakesAPlainSliderInTheGlobalMode)
{
    EXPECT_NE(dynamic_cast<const SliderCreator*>(creator), nullptr);
    EXPECT_STREQ(creator->getViewName(), "CSlider");
    EXPECT_STREQ(creator->getBaseViewName(), "CControl");
    EXPECT_STREQ(creator->getDisplayName(), "Slider");

    auto view = owned(creator->create(UIAttributes(), description));
    const CView& created = *view;
    // typeid of the dereferenced object gives the dynamic type, so a subclass of CSlider would
    // fail here.
    ASSERT_EQ(typeid(created), typeid(CSlider));
    auto* s = static_cast<CSlider*>(view.get());
    EXPECT_EQ(s->getViewSize(), CRect(0, 0, 0, 0));
    EXPECT_EQ(s->getStyle(), kLeft | kHorizontal);
    EXPECT_EQ(s->getTag(), -1);
    EXPECT_EQ(s->getListener(), nullptr);
    EXPECT_EQ(s->getHandle(), nullptr);
    EXPECT_EQ(s->getSliderMode(), CSliderMode::UseGlobal);
    EXPECT_EQ(text(s, "mode"), "use global");
}

TEST_F(SliderViewCreator, EveryAttributeReadsBackAsTheSameText)
{
    struct Row
    {
        const char* name;
        IViewCreator::AttrType type;
        const char* text;
    };
    const Row rows[] = {
        {"mode", IViewCreator::kListType, "ramp"},
        {"orientation", IViewCreator::kListType, "vertical"},
        {"reverse-orientation", IViewCreator::kBooleanType, "true"},
        {"handle-offset", IViewCreator::kPointType, "2, 3.5"},
        {"zoom-factor", IViewCreator::kFloatType, "2.5"},
        {"handle-bitmap", IViewCreator::kBitmapType, "knob"},
        {"bitmap-offset", IViewCreator::kPointType, "4, 5"},
        {"draw-frame", IViewCreator::kBooleanType, "true"},
        {"draw-back", IViewCreator::kBooleanType, "false"},
        {"draw-value", IViewCreator::kBooleanType, "true"},
        {"draw-value-from-center", IViewCreator::kBooleanType, "true"},
        {"draw-value-inverted", IViewCreator::kBooleanType, "false"},
        {"frame-width", IViewCreator::kFloatType, "1234567"},
        {"draw-frame-color", IViewCreator::kColorType, "Frame"},
        {"draw-back-color", IViewCreator::kColorType, "#010203ff"},
        {"draw-value-color", IViewCreator::kColorType, "#a0b0c080"},
    };
    Attributes attributes;
    // Both lists start with "already there": getAttributeNames must append, in the same order as
    // the rows, not replace the list.
    IViewCreator::StringList expectedNames{"already there"};
    for (const auto& r : rows)
    {
        attributes.emplace_back(r.name, r.text);
        expectedNames.emplace_back(r.name);
    }
    auto s = build(attributes);
    for (const auto& r : rows)
    {
        // The width is written with six significant digits, so 1234567 reads back as 1.23457e+06
        // while the slider keeps the exact value.
        const std::string expected = std::string(r.name) == "frame-width" ? "1.23457e+06" : r.text;
        EXPECT_EQ(text(s, r.name, "old"), expected) << r.name;
        EXPECT_EQ(creator->getAttributeType(r.name), r.type) << r.name;
    }
    IViewCreator::StringList names{"already there"};
    EXPECT_TRUE(creator->getAttributeNames(names));
    EXPECT_EQ(names, expectedNames);

    // The values reached the slider.
    EXPECT_EQ(s->getSliderMode(), CSliderMode::Ramp);
    // Reversed vertical gives kTop; kLeft remains from the default horizontal style.
    EXPECT_EQ(s->getStyle(), kVertical | kTop | kLeft);
    EXPECT_EQ(s->getOffsetHandle(), CPoint(2, 3.5));
    EXPECT_EQ(s->getZoomFactor(), 2.5f);
    EXPECT_EQ(s->getHandle(), description->getBitmap("knob"));
    EXPECT_EQ(s->getBackgroundOffset(), CPoint(4, 5));
    // "false" for draw-back and draw-value-inverted clears those bits, leaving only the three set
    // to "true".
    EXPECT_EQ(s->getDrawStyle(),
              CSlider::kDrawFrame | CSlider::kDrawValue | CSlider::kDrawValueFromCenter);
    EXPECT_EQ(s->getFrameWidth(), 1234567.);
    // "Frame" resolves through the description's named colour #5a6470ff, and is written back by
    // that name.
    EXPECT_EQ(s->getFrameColor(), CColor(0x5a, 0x64, 0x70, 0xff));
    EXPECT_EQ(s->getBackColor(), CColor(1, 2, 3, 255));
    EXPECT_EQ(s->getValueColor(), CColor(0xa0, 0xb0, 0xc0, 0x80));

    // The legacy "free-click" is read, never written nor listed.
    EXPECT_EQ(text(s, "free-click"), "(none)");
    EXPECT_EQ(creator->getAttributeType("free-click"), IViewCreator::kUnknownType);
    EXPECT_EQ(text(s, "no-such-attribute"), "(none)");
}

TEST_F(SliderViewCreator, ModeNamesAndTheLegacyFreeClick)
{
    struct Case
    {
        Attributes attributes;
        CSliderMode mode;
    };
    // Mode texts must match exactly: a capital or trailing space leaves UseGlobal. For
    // "free-click", only the exact text "true" gives FreeClick; any other text gives Touch. A
    // readable "mode" wins whatever its place in the list, and an unreadable one leaves the
    // free-click result.
    const Case cases[] = {
        {{}, CSliderMode::UseGlobal},
        {{{"mode", "touch"}}, CSliderMode::Touch},
        {{{"mode", "relative touch"}}, CSliderMode::RelativeTouch},
        {{{"mode", "free click"}}, CSliderMode::FreeClick},
        {{{"mode", "VQ free click"}}, CSliderMode::VQFreeClick},
        {{{"mode", "ramp"}}, CSliderMode::Ramp},
        {{{"mode", "use global"}}, CSliderMode::UseGlobal},
        {{{"mode", "Ramp"}}, CSliderMode::UseGlobal},
        {{{"mode", "ramp "}}, CSliderMode::UseGlobal},
        {{{"mode", ""}}, CSliderMode::UseGlobal},
        {{{"free-click", "true"}}, CSliderMode::FreeClick},
        {{{"free-click", "True"}}, CSliderMode::Touch},
        {{{"free-click", "1"}}, CSliderMode::Touch},
        {{{"free-click", "false"}}, CSliderMode::Touch},
        {{{"mode", "ramp"}, {"free-click", "true"}}, CSliderMode::Ramp}, // "mode" comes after
        {{{"free-click", "true"}, {"mode", "fast"}}, CSliderMode::FreeClick},
    };
    for (const auto& c : cases)
    {
        auto s = build(c.attributes);
        const auto mode = static_cast<int32_t>(c.mode);
        EXPECT_EQ(s->getSliderMode(), c.mode) << c.attributes.size();
        // sliderModeNames is indexed by the enum's integer, so the list order follows the enum,
        // e.g. index 3 for VQFreeClick.
        EXPECT_EQ(text(s, "mode"), sliderModeNames()[mode]) << mode;
    }
    EXPECT_EQ(sliderModeNames()[3], "VQ free click");
}

TEST_F(SliderViewCreator, OrientationAndItsReversal)
{
    struct Case
    {
        Attributes attributes;
        int32_t style;
        const char* orientation;
        const char* reversed;
    };
    // Only lower-case "vertical" is read, and only "true" reverses. Reversal gives kTop for
    // vertical and kRight, without kLeft, for horizontal. A vertical slider gets kBottom only when
    // "reverse-orientation" is given as "false".
    const Case cases[] = {
        {{}, kHorizontal | kLeft, "horizontal", "false"},
        {{{"orientation", "vertical"}}, kVertical | kLeft, "vertical", "false"},
        {{{"orientation", "Vertical"}}, kHorizontal | kLeft, "horizontal", "false"},
        {{{"orientation", "horizontal"}}, kHorizontal | kLeft, "horizontal", "false"},
        {{{"reverse-orientation", "true"}, {"orientation", "vertical"}},
         kVertical | kTop | kLeft,
         "vertical",
         "true"},
        {{{"orientation", "vertical"}, {"reverse-orientation", "false"}},
         kVertical | kBottom | kLeft,
         "vertical",
         "false"},
        {{{"reverse-orientation", "true"}}, kHorizontal | kRight, "horizontal", "true"},
        {{{"reverse-orientation", "yes"}}, kHorizontal | kLeft, "horizontal", "false"},
    };
    for (const auto& c : cases)
    {
        auto s = build(c.attributes);
        EXPECT_EQ(s->getStyle(), c.style) << c.attributes.size();
        EXPECT_EQ(text(s, "orientation"), c.orientation);
        EXPECT_EQ(text(s, "reverse-orientation"), c.reversed);
    }
}

TEST_F(SliderViewCreator, TextsThatDoNotReadLeaveTheSliderAsItWas)
{
    // Each unreadable text leaves the slider's default: zoom 10, offsets 0, 0, frame width 1, no
    // handle. The unknown colour name leaves the back colour black, while an empty colour text
    // sets transparent.
    auto s = build({{"zoom-factor", "abc"},
                    {"handle-offset", "1; 2"},
                    {"bitmap-offset", "3"},
                    {"frame-width", ""},
                    {"handle-bitmap", "no such bitmap"},
                    {"draw-back-color", "Nope"},
                    {"draw-value-color", ""}});
    EXPECT_EQ(text(s, "zoom-factor"), "10");
    EXPECT_EQ(text(s, "handle-offset"), "0, 0");
    EXPECT_EQ(text(s, "bitmap-offset"), "0, 0");
    EXPECT_EQ(text(s, "frame-width"), "1");
    EXPECT_EQ(s->getHandle(), nullptr);
    EXPECT_EQ(text(s, "handle-bitmap", "kept"), "kept"); // nothing written, still a success
    EXPECT_EQ(s->getBackColor(), CColor(0, 0, 0, 255));
    EXPECT_EQ(s->getValueColor(), kTransparentCColor); // empty: transparent
    // The transparent colour is written under this name, not as a hex text.
    EXPECT_EQ(text(s, "draw-value-color"), "~ TransparentCColor");

    // An empty bitmap name takes a handle away.
    auto withHandle = build({{"handle-bitmap", "knob"}});
    ASSERT_NE(withHandle->getHandle(), nullptr);
    UIAttributes attrs;
    attrs.setAttribute("handle-bitmap", "");
    // apply still answers true, and the handle is removed.
    EXPECT_TRUE(creator->apply(withHandle, attrs, description));
    EXPECT_EQ(withHandle->getHandle(), nullptr);
}

TEST_F(SliderViewCreator, DrawStyleBitsAreSetOnlyByTrueAndStoredInOneCall)
{
    // Records every draw-style value passed in, to count the calls apply makes.
    class CountingSlider : public TestSlider
    {
    public:
        using TestSlider::TestSlider;
        void setDrawStyle(int32_t style) override
        {
            styles.push_back(style);
            TestSlider::setDrawStyle(style);
        }
        std::vector<int32_t> styles;
    };
    auto s = owned(new CountingSlider(CRect(), nullptr, -1, 0, 0, nullptr, nullptr, CPoint(), 5));
    s->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawInverted);
    s->styles.clear();

    // Even without draw attributes, apply stores the unchanged style in one call. Next, "yes" is
    // not "true", so kDrawFrame goes; kDrawInverted stays because no attribute names it.
    EXPECT_TRUE(creator->apply(s, UIAttributes(), description));
    UIAttributes attrs;
    attrs.setAttribute("draw-frame", "yes");
    attrs.setAttribute("draw-back", "true");
    EXPECT_TRUE(creator->apply(s, attrs, description));
    EXPECT_EQ(s->styles, (std::vector<int32_t>{CSlider::kDrawFrame | CSlider::kDrawInverted,
                                               CSlider::kDrawBack | CSlider::kDrawInverted}));
}

TEST_F(SliderViewCreator, ListValuesTypesAndRanges)
{
    // The leading null shows the list is appended to: 7 entries are the null plus the six mode
    // names.
    IViewCreator::ConstStringPtrList values{nullptr};
    EXPECT_TRUE(creator->getPossibleListValues("mode", values));
    ASSERT_EQ(values.size(), 7u);
    values.pop_front();
    int i = 0;
    for (const std::string* v : values)
        EXPECT_EQ(v, &sliderModeNames()[i++]);

    values.clear();
    EXPECT_TRUE(creator->getPossibleListValues("orientation", values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(*values.front(), "horizontal");
    EXPECT_EQ(*values.back(), "vertical");

    values.clear();
    EXPECT_FALSE(creator->getPossibleListValues("zoom-factor", values));
    EXPECT_TRUE(values.empty());

    double minimum = -7, maximum = 7;
    // The failed query leaves both bounds as they were.
    EXPECT_FALSE(creator->getAttributeValueRange("zoom-factor", minimum, maximum));
    EXPECT_EQ(minimum, -7.);
    EXPECT_EQ(maximum, 7.);
}

TEST_F(SliderViewCreator, ViewsOfOtherClassesAreLeftAlone)
{
    auto button = owned(new COnOffButton(CRect(0, 0, 10, 10)));
    UIAttributes attrs;
    attrs.setAttribute("mode", "ramp");
    attrs.setAttribute("draw-frame", "true");
    // For a view that is not a slider, apply answers false and the creator writes no attribute.
    EXPECT_FALSE(creator->apply(button, attrs, description));
    EXPECT_EQ(text(button, "mode"), "(none)");
    EXPECT_EQ(text(button, "draw-frame"), "(none)");

    // A mode that no description names is not written.
    auto s = build({});
    // A mode value with no entry among the listed names.
    s->setSliderMode(static_cast<CSliderMode>(7));
    EXPECT_EQ(text(s, "mode"), "(none)");
}

TEST_F(SliderViewCreator, ASliderFromADescriptionBehavesLikeOneBuiltInCode)
{
    Testing::ManualTimerService timers;
    // Both frames share one timer service, so one advance moves the clocks of both sliders.
    Testing::TestFrame described(CRect(0, 0, 300, 100), nullptr, &timers);
    Testing::TestFrame coded(CRect(0, 0, 300, 100), nullptr, &timers);

    auto root = owned(description->createView("view", nullptr));
    ASSERT_TRUE(root && root->asViewContainer());
    auto* fromDescription = dynamic_cast<CSlider*>(root->asViewContainer()->getView(0));
    ASSERT_NE(fromDescription, nullptr);
    // The extra reference keeps the slider alive while the root lets it go in removeView; the
    // other frame then takes it.
    fromDescription->remember();
    root->asViewContainer()->removeView(fromDescription);
    described.add(fromDescription);

    // Built to match the description's attributes: same rect (origin 10, 20, size 202 x 10), tag,
    // bitmap, style and colours.
    auto* inCode = coded.add(new CSlider(CRect(10, 20, 212, 30), nullptr, 0, CPoint(0, 0), 202,
                                         description->getBitmap("knob"), nullptr, CPoint(0, 0),
                                         kLeft | kHorizontal));
    inCode->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawBack | CSlider::kDrawValue);
    inCode->setFrameWidth(2);
    inCode->setFrameColor(CColor(0x5a, 0x64, 0x70, 0xff));
    inCode->setBackColor(kBlackCColor);
    inCode->setValueColor(CColor(0x4a, 0xa3, 0xdf, 0xff));
    EXPECT_EQ(fromDescription->getTag(), inCode->getTag());
    EXPECT_EQ(fromDescription->getViewSize(), inCode->getViewSize());

    using Step = std::function<void(Testing::TestFrame&)>;
    // The first step does nothing, so the start state is compared too. Each later step must change
    // the value, as the count of distinct values checks after the loop.
    const Step steps[] = {
        [](Testing::TestFrame&) {},
        [](Testing::TestFrame& tf) {
            tf.drag(150, 25, {CPoint(170, 25), CPoint(120, 25)});
        },
        [](Testing::TestFrame& tf) { tf.drag(125, 25, {CPoint(135, 25)}); }, // on the handle
        [](Testing::TestFrame& tf) { tf.drag(135, 25, {CPoint(175, 25)}, kLButton | kShift); },
        [](Testing::TestFrame& tf) { tf.key(VKEY_LEFT); },
        [](Testing::TestFrame& tf) { tf.wheel(100, 25, 1.f, kMouseWheelAxisX); },
        [](Testing::TestFrame& tf) { tf.mouseDown(40, 25, kLButton | kAlt); },
    };
    Testing::ImageSurface picture1(300, 100), picture2(300, 100);
    std::set<float> values;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        steps[i](described);
        steps[i](coded);
        // 600 ms passes the 500 ms after which a wheel edit closes, so each step is finished
        // before values and pixels are compared.
        timers.advance(600);
        EXPECT_EQ(fromDescription->getValue(), inCode->getValue()) << "step " << i;
        values.insert(inCode->getValue());
        picture1.fill(kTransparentCColor);
        picture2.fill(kTransparentCColor);
        described.paint(picture1);
        coded.paint(picture2);
        // The frame colour inside the slider's rect shows the slider was drawn, so two blank
        // pictures cannot pass the comparison.
        EXPECT_GT(picture1.countColor(CRect(10, 20, 212, 30), CColor(0x5a, 0x64, 0x70, 0xff)), 0)
            << "step " << i; // the frame
        int differences = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 300; ++x)
                differences += picture1.pixel(x, y) != picture2.pixel(x, y);
        EXPECT_EQ(differences, 0) << "step " << i;
    }
    EXPECT_EQ(values.size(), std::size(steps));   // every step moved the value
    // The Alt click in the last step sets the default 0.5.
    EXPECT_EQ(fromDescription->getValue(), 0.5f); // the Alt click at the end
}

} // namespace
