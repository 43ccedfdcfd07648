// Base objects, geometry, input types and assertions of the editor layer.

#include "testing/assertionrecorder.h"
#include "vstgui/lib/cbuttonstate.h"
#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/cresourcedescription.h"
#include "vstgui/lib/cstring.h"
#include "vstgui/lib/dispatchlist.h"
#include "vstgui/lib/vstguibase.h"
#include "vstgui/lib/vstguidebug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// Logs its last moments into a shared log.
class Tracked : public CBaseObject
{
public:
    // Keeps a reference to the log, which must outlive the object.
    explicit Tracked(std::vector<std::string>& sink) : log(sink) {}
    ~Tracked() noexcept override { log.push_back("destructor"); }

protected:
    void beforeDelete() override { log.push_back("beforeDelete"); }

private:
    std::vector<std::string>& log;
};

// A new object starts with one reference, each remember adds one and each forget removes one; only
// the forget that takes the count from one to zero deletes the object.
TEST(ReferenceCounting, NewObjectHoldsOneAndLastForgetDeletesAfterBeforeDelete)
{
    std::vector<std::string> log;
    auto* obj = new Tracked(log);
    EXPECT_EQ(obj->getNbReference(), 1);
    obj->remember();
    EXPECT_EQ(obj->getNbReference(), 2);
    obj->forget();
    // The count is back to one, so nothing has been deleted yet.
    EXPECT_TRUE(log.empty());
    // Through the virtual base, as a holder of IReference would.
    static_cast<IReference*>(obj)->forget();
    // beforeDelete runs first, while the object is still whole, and the destructor runs after it.
    EXPECT_EQ(log, (std::vector<std::string>{"beforeDelete", "destructor"}));
}

TEST(ReferenceCounting, CopyStartsWithItsOwnSingleReference)
{
    std::vector<std::string> log;
    auto* a = new Tracked(log);
    a->remember();
    // Copy-constructing from an object that holds two references gives a fresh count of one; the
    // source's count is not copied.
    auto* b = new Tracked(*a);
    EXPECT_EQ(b->getNbReference(), 1);
    b->forget();
    a->forget();
    a->forget();
    // Two log entries per deleted object: a is deleted by its second forget and b by its only one.
    EXPECT_EQ(log.size(), 4u);
}

TEST(SharedPointer, CopiesRememberAndResetsForget)
{
    std::vector<std::string> log;
    auto* raw = new Tracked(log);
    {
        SharedPointer<Tracked> p(raw); // takes a reference of its own
        EXPECT_EQ(raw->getNbReference(), 2);
        SharedPointer<Tracked> copy = p;
        EXPECT_EQ(raw->getNbReference(), 3);
        // A move hands over the reference without touching the count and leaves the source empty.
        SharedPointer<Tracked> moved = std::move(copy);
        EXPECT_EQ(raw->getNbReference(), 3);
        EXPECT_FALSE(copy);
        moved.reset();
        EXPECT_EQ(raw->getNbReference(), 2);
        SharedPointer<Tracked>& same = p;
        p = same; // self-assignment keeps the reference
        EXPECT_EQ(raw->getNbReference(), 2);
    }
    // Once the scope ends, only the reference that new gave is left.
    EXPECT_EQ(raw->getNbReference(), 1);
    auto adopted = owned(raw); // adopts the creator's reference
    EXPECT_EQ(adopted->getNbReference(), 1);
    // Assigning null forgets the last reference, so raw is deleted and logs its two entries.
    adopted = nullptr;
    EXPECT_EQ(log.size(), 2u);

    // makeOwned adopts the new object's initial reference, which gives a count of one rather than
    // two.
    auto made = makeOwned<Tracked>(log);
    EXPECT_EQ(made->getNbReference(), 1);
    // Converting to a base-class pointer takes a reference of its own.
    SharedPointer<CBaseObject> base = made;
    EXPECT_EQ(made->getNbReference(), 2);
    EXPECT_EQ(base.cast<Tracked>(), made.get());
}

TEST(CRect, PointInsideIsHalfOpen)
{
    // The arguments are left, top, right, bottom. The right and bottom edges lie outside, so (30,
    // 25) and (15, 40) are out, while (29.999, 39.999) and (10, 20) are in.
    const CRect r(10, 20, 30, 40);
    struct Case
    {
        CPoint p;
        bool inside;
    };
    const Case cases[] = {{{10, 20}, true},  {{29.999, 39.999}, true}, {{30, 25}, false},
                          {{15, 40}, false}, {{9.999, 25}, false},     {{15, 19.999}, false},
                          {{29.5, 20}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(r.pointInside(c.p), c.inside) << c.p.x << ", " << c.p.y;
    EXPECT_FALSE(CRect(5, 5, 5, 10).pointInside({5, 6})); // an empty rectangle holds nothing
}

TEST(CRect, NormalizeInsetOffsetAndSize)
{
    // normalize swaps coordinates so that left <= right and top <= bottom.
    CRect r(30, 40, 10, 20);
    r.normalize();
    EXPECT_EQ(r, CRect(10, 20, 30, 40));
    // Each side moves inward: left 10 to 10.5, right 30 to 29.5, top 20 to 21, bottom 40 to 39.
    r.inset(0.5, 1);
    EXPECT_EQ(r, CRect(10.5, 21, 29.5, 39));
    // Both edges shift: 10.5 - 10.5 = 0, 29.5 - 10.5 = 19, 21 + 1 = 22, 39 + 1 = 40.
    r.offset(-10.5, 1);
    EXPECT_EQ(r, CRect(0, 22, 19, 40));
    // setSize keeps the top-left corner and sets right and bottom from it.
    r.setSize({5, 6});
    EXPECT_EQ(r, CRect(0, 22, 5, 28));
    r.moveTo(100, 200);
    EXPECT_EQ(r, CRect(100, 200, 105, 206));
    // The two-point constructor takes a corner and a size: (1, 2) plus (3, 4) gives right 4 and
    // bottom 6.
    EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 4, 6));
}

TEST(CRect, BoundUniteAndOverlap)
{
    CRect a(0, 0, 10, 10);
    EXPECT_TRUE(a.rectOverlap(CRect(9, 9, 20, 20)));
    EXPECT_FALSE(a.rectOverlap(CRect(10, 0, 20, 10))); // touching edges share no pixel
    CRect b = a;
    // bound clips to the intersection: left max(0, 5) = 5, top max(0, -5) = 0, right min(10, 15) =
    // 10, bottom min(10, 5) = 5.
    b.bound(CRect(5, -5, 15, 5));
    EXPECT_EQ(b, CRect(5, 0, 10, 5));
    CRect c = a;
    c.bound(CRect(20, 20, 30, 30));
    EXPECT_TRUE(c.isEmpty());
    CRect d = a;
    // unite grows the rectangle to the bounding box of both.
    d.unite(CRect(-5, 5, 3, 20));
    EXPECT_EQ(d, CRect(-5, 0, 10, 20));
}

TEST(CButtonState, LeftButtonMeansExactlyTheLeftOfTheFiveButtons)
{
    struct Case
    {
        int32_t state;
        bool left;
    };
    // The left button counts only when none of the other four mouse buttons is set; modifiers and
    // the double-click flag make no difference.
    const Case cases[] = {{kLButton, true},
                          {kLButton | kShift | kAlt | kControl | kApple, true},
                          {kLButton | kDoubleClick, true},
                          {kLButton | kMButton, false},
                          {kLButton | kButton4, false},
                          {kRButton, false},
                          {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CButtonState(c.state).isLeftButton(), c.left) << c.state;
    const CButtonState s(kLButton | kRButton | kShift | kDoubleClick);
    // getButtonState keeps only the button bits and getModifierState only the modifier bits, so
    // the double-click flag is in neither.
    EXPECT_EQ(s.getButtonState(), kLButton | kRButton);
    EXPECT_EQ(s.getModifierState(), kShift);
    EXPECT_TRUE(s.isDoubleClick());
}

TEST(CColor, NamedColours)
{
    // Transparent is white with alpha 0.
    EXPECT_EQ(kTransparentCColor, CColor(255, 255, 255, 0));
    EXPECT_EQ(kGreyCColor, CColor(127, 127, 127, 255));
    EXPECT_NE(kBlackCColor, CColor(0, 0, 0, 254)); // alpha counts
    EXPECT_EQ(kCyanCColor, CColor(0, 255, 255));
    EXPECT_EQ(kMagentaCColor, CColor(255, 0, 255));
}

TEST(Assertions, ReportOnlyToAnInstalledHandler)
{
    int evaluated = 0;
    auto failing = [&] {
        ++evaluated;
        return false;
    };
    vstgui_assert(failing()); // no handler: silent, but evaluated
    EXPECT_EQ(evaluated, 1);
    EXPECT_FALSE(hasAssertionHandler());
    {
        // The recorder is the handler for as long as it lives, and none is installed once it goes
        // out of scope.
        Testing::AssertionRecorder recorder;
        EXPECT_TRUE(hasAssertionHandler());
        vstgui_assert(failing());
        vstgui_assert(failing(), "with a message");
        // A true condition produces no report.
        vstgui_assert(true, "holds");
        ASSERT_EQ(recorder.reports().size(), 2u);
        EXPECT_FALSE(recorder.reports()[0].hasMessage);
        EXPECT_TRUE(recorder.reports()[1].hasMessage);
        EXPECT_EQ(recorder.reports()[1].message, "with a message");
        // Each report carries the file and line of the assertion.
        EXPECT_NE(recorder.reports()[1].file.find("test_base.cpp"), std::string::npos);
        EXPECT_FALSE(recorder.reports()[1].line.empty());
    }
    // Three evaluations: one before the recorder and two while it was installed.
    EXPECT_EQ(evaluated, 3);
    EXPECT_FALSE(hasAssertionHandler());
}

TEST(UTF8String, OwnsItsTextAndComparesByContent)
{
    std::string source = "abc";
    // The string keeps its own copy of the text, so changing source afterwards leaves s unchanged.
    UTF8String s(source.c_str());
    source[0] = 'x';
    EXPECT_EQ(s, "abc");
    // A null pointer gives an empty string.
    EXPECT_EQ(UTF8String(nullptr), "");
    EXPECT_TRUE(UTF8String().empty());
    EXPECT_EQ(s.length(), 3u);
    EXPECT_STREQ(s.data(), "abc");
}

TEST(CResourceDescription, CopiesKeepTheirOwnName)
{
    // Assignment copies the name into storage of its own, so copy keeps it after d and name are
    // gone.
    CResourceDescription copy;
    {
        std::string name = "knob.png";
        CResourceDescription d(name.c_str());
        copy = d;
        name[0] = 'X';
    }
    ASSERT_EQ(copy.type, CResourceDescription::kStringType);
    EXPECT_STREQ(copy.u.name, "knob.png");
    CResourceDescription number(42);
    EXPECT_EQ(CResourceDescription(number).u.id, 42);
    // A null name gives the unknown type, not a string description.
    EXPECT_EQ(CResourceDescription(static_cast<UTF8StringPtr>(nullptr)).type,
              CResourceDescription::kUnknownType);
}

TEST(DispatchList, EntriesMayLeaveAndJoinDuringADispatch)
{
    int a = 1, b = 2, c = 3;
    DispatchList<int> list;
    list.add(&a);
    list.add(&b);
    std::vector<int> seen;
    list.forEach([&](int* e) {
        seen.push_back(*e);
        if (e == &a)
        {
            list.remove(&b); // not called any more in this dispatch
            list.add(&c);    // first called by the next one
        }
    });
    // Only a is seen: b was removed before its turn, and c is held back until this dispatch ends.
    EXPECT_EQ(seen, std::vector<int>{1});
    seen.clear();
    list.forEach([&](int* e) { seen.push_back(*e); });
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));
    // b is already gone, so remove reports false.
    EXPECT_FALSE(list.remove(&b));
    EXPECT_TRUE(list.anyOf([](int* e) { return *e == 3; }));
}

} // namespace
