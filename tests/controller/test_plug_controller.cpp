/*
 * Drives PlugController through its edit-controller interface the way a host would, with a
 * HostContext as the host. The fixture creates and initializes a controller for each test and
 * terminates it afterwards; most tests then set normalized values, feed a processor state built by
 * stateBytes (an 8-byte header, eight float64 values by parameter id, then an int32 bypass word,
 * 76 bytes in all) and read back values and value texts. Tests that need their own order of
 * initialize and terminate, or a counted allocation budget, build a controller themselves and are
 * grouped as PlugControllerInstance.
 */
#include "source/controller/PlugController.h"
#include "source/shared/plugdefs.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/host_message.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using orbisan::test::checkTextMessages;
using orbisan::test::HostContext;
using orbisan::test::stateBytes;
using orbisan::test::streamOf;
using orbisan::test::text;

namespace {

class PlugControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // owned adopts the reference the new object starts with, so the IPtr releases it when the
        // fixture ends.
        controller = Steinberg::owned(new PlugController());
        ASSERT_EQ(controller->initialize(&host), kResultOk);
    }
    // Every test ends with terminate, so a test that terminates on its own leaves the fixture to
    // call it a second time; that call answers kResultFalse and is not checked.
    void TearDown() override { controller->terminate(); }

    tresult setState(const std::vector<uint8_t>& bytes)
    {
        // streamOf rewinds the stream to its start, so the controller reads the bytes from the
        // header on.
        return controller->setComponentState(streamOf(bytes));
    }

    // Converts the parameter's current normalized value, so this reads what the controller holds
    // now, not a chosen value.
    std::string valueText(ParamID id)
    {
        String128 s{};
        EXPECT_EQ(controller->getParamStringByValue(id, controller->getParamNormalized(id), s),
                  kResultTrue);
        return text(s);
    }

    void setAll(ParamValue mix, ParamValue delay, ParamValue shift, ParamValue bypass)
    {
        controller->setParamNormalized(kMixId, mix);
        controller->setParamNormalized(kDelayId, delay);
        controller->setParamNormalized(kShiftBypassId, shift);
        controller->setParamNormalized(kBypassId, bypass);
    }

    // Arguments come in the same order as setAll, not the order of the parameter ids.
    void expectAll(ParamValue mix, ParamValue delay, ParamValue shift, ParamValue bypass)
    {
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kMixId), mix);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kDelayId), delay);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kShiftBypassId), shift);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kBypassId), bypass);
    }

    HostContext host;
    IPtr<PlugController> controller;
};

struct ExpectedParam
{
    const char* title;
    ParamID id;
    const char* units;
    int32 stepCount;
    int32 flags;
    const char* defaultText;
};

// Listed in declaration order, which is not id order: Delay (id 2) is declared before Shift Bypass
// (id 1).
const ExpectedParam kExpected[] = {
    {"Mix", kMixId, "%", 0, ParameterInfo::kCanAutomate, "50"},
    {"Delay", kDelayId, "%", 0, ParameterInfo::kCanAutomate, "50"},
    {"Shift Bypass", kShiftBypassId, "", 1, ParameterInfo::kCanAutomate, "Off"},
    {"Bypass", kBypassId, "", 1, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, "Off"},
};

TEST_F(PlugControllerTest, DeclaresFourParametersInOrder)
{
    ASSERT_EQ(controller->getParameterCount(), 4);
    for (int32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kExpected[i].title);
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultTrue);
        EXPECT_EQ(text(info.title), kExpected[i].title);
        EXPECT_EQ(text(info.shortTitle), "");
        EXPECT_EQ(info.id, kExpected[i].id);
        EXPECT_EQ(text(info.units), kExpected[i].units);
        EXPECT_EQ(info.stepCount, kExpected[i].stepCount);
        EXPECT_EQ(info.flags, kExpected[i].flags);
        EXPECT_EQ(info.unitId, kRootUnitId);
        // Continuous parameters (stepCount 0) default to the middle of their range, 0.5, shown as
        // "50"; the two switches default to 0.0, shown as "Off".
        const ParamValue def = info.stepCount == 0 ? 0.5 : 0.0;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, def);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(info.id), def);
        EXPECT_EQ(valueText(info.id), kExpected[i].defaultText);
    }
}

TEST_F(PlugControllerTest, ParameterInfoOutsideTheListIsRefused)
{
    ParameterInfo info{};
    // Four parameters means indices 0 to 3 only; 4 and a negative index must both be refused.
    EXPECT_EQ(controller->getParameterInfo(4, info), kResultFalse);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
}

// Calls out of order are refused and change nothing: a second initialize, with or without a
// host context, declares nothing more; before initialize and after terminate, terminate finds
// nothing to end and setComponentState no parameter to take a value.
TEST(PlugControllerInstance, CallsInTheWrongStateAreRefused)
{
    HostContext host;
    for (bool withContext : {true, false})
    {
        SCOPED_TRACE(withContext ? "with a context" : "without a context");
        FUnknown* context = withContext ? &host : nullptr;
        auto controller = Steinberg::owned(new PlugController());
        ASSERT_EQ(controller->initialize(context), kResultOk);
        // The second initialize is refused whether it brings the same context or the other kind,
        // and the count stays at 4 rather than doubling.
        EXPECT_EQ(controller->initialize(context), kResultFalse);
        EXPECT_EQ(controller->initialize(withContext ? nullptr : &host), kResultFalse);
        EXPECT_EQ(controller->getParameterCount(), 4);
        EXPECT_EQ(controller->terminate(), kResultOk);
        EXPECT_EQ(controller->getParameterCount(), 0);
        // Terminate a second time finds nothing left to end.
        EXPECT_EQ(controller->terminate(), kResultFalse);
        EXPECT_EQ(controller->initialize(context), kResultOk);
        EXPECT_EQ(controller->getParameterCount(), 4);
        EXPECT_EQ(controller->terminate(), kResultOk);
    }
    for (bool terminated : {false, true})
    {
        SCOPED_TRACE(terminated ? "after terminate" : "before initialize");
        auto controller = Steinberg::owned(new PlugController());
        if (terminated)
        {
            ASSERT_EQ(controller->initialize(&host), kResultOk);
            ASSERT_EQ(controller->terminate(), kResultOk);
        }
        EXPECT_EQ(controller->terminate(), kResultFalse);
        auto stream = streamOf(stateBytes({1.0, 1.0, 1.0}, 1));
        EXPECT_EQ(controller->setComponentState(stream), kNotInitialized);
        // -1 makes it visible if tell reports nothing; position 0 shows the refused
        // setComponentState read no byte, so the same stream can then be read in full after
        // initialize.
        int64 position = -1;
        stream->tell(&position);
        EXPECT_EQ(position, 0);
        EXPECT_EQ(controller->getParameterCount(), 0);
        ASSERT_EQ(controller->initialize(&host), kResultOk);
        EXPECT_EQ(controller->getParamNormalized(kMixId), 0.5);
        EXPECT_EQ(controller->setComponentState(stream), kResultOk);
        // State {1.0, 1.0, 1.0} puts Mix at index 0 to 1.0, replacing its 0.5 default.
        EXPECT_EQ(controller->getParamNormalized(kMixId), 1.0);
        EXPECT_EQ(controller->terminate(), kResultOk);
    }
}

TEST_F(PlugControllerTest, InitializeAfterTerminateDeclaresAgain)
{
    controller->terminate();
    EXPECT_EQ(controller->getParameterCount(), 0);
    EXPECT_EQ(controller->initialize(&host), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 4);
}

using TextController = orbisan::test::TextRecorder<PlugController>;

TEST(PlugControllerInstance, TextMessagesAreReadBoundedAndTerminated)
{
    HostContext host;
    auto controller = Steinberg::owned(new TextController());
    ASSERT_EQ(controller->initialize(&host), kResultOk);
    // checkTextMessages sends its messages through notify and compares them with what the recorder
    // collected in texts.
    checkTextMessages([&](IMessage* m) { return controller->notify(m); }, controller->texts);
    EXPECT_EQ(controller->terminate(), kResultOk);
}

// Value texts from the host: a null text is refused both ways, and a text is read no further
// than a parameter text can reach (127 code units), terminated or not.
TEST_F(PlugControllerTest, HostValueTextsAreReadSafely)
{
    // 300 code units with no terminator and no number, more than twice what a parameter text can
    // hold.
    std::vector<TChar> blanks(300, ' '); // no terminator
    for (ParamID id : {kMixId, kDelayId, kShiftBypassId, kBypassId})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(controller->getParamStringByValue(id, 0.5, nullptr), kResultFalse);
        // 0.25 is a marker: the refused calls must leave the value untouched.
        ParamValue value = 0.25;
        EXPECT_EQ(controller->getParamValueByString(id, nullptr, value), kResultFalse);
        EXPECT_EQ(controller->getParamValueByString(id, blanks.data(), value), kResultFalse);
        EXPECT_EQ(value, 0.25);
    }
}

// Memory that runs out while the parameters are declared is answered, not thrown through the
// interface, and leaves the controller uninitialised: a later initialize declares all four.
TEST(PlugControllerInstance, InitializeWithoutMemoryIsAnswered)
{
    // The bytes counted during one complete initialize; any budget below this must make initialize
    // fail.
    std::size_t full = 0;
    {
        auto controller = Steinberg::owned(new PlugController());
        HostContext host;
        orbisan::test::AllocationBudget budget;
        EXPECT_EQ(controller->initialize(&host), kResultOk);
        full = budget.bytes();
        controller->terminate();
    }
    int refused = 0;
    // Steps by about a fortieth of the total, so around forty budgets from 0 up to just below it
    // are tried, each with a fresh controller.
    for (std::size_t limit = 0; limit < full; limit += std::max<std::size_t>(1, full / 40))
    {
        SCOPED_TRACE(limit);
        auto controller = Steinberg::owned(new PlugController());
        HostContext host;
        tresult result = kResultOk;
        {
            orbisan::test::AllocationBudget budget(limit);
            // The budget is left before the result is checked, so the retry below runs with memory
            // again.
            result = controller->initialize(&host);
        }
        ASSERT_EQ(result, kOutOfMemory);
        ++refused;
        EXPECT_EQ(controller->getParameterCount(), 0);
        // After a refused initialize the controller is uninitialised, so a second initialize is
        // accepted instead of answering kResultFalse.
        EXPECT_EQ(controller->initialize(&host), kResultOk);
        EXPECT_EQ(controller->getParameterCount(), 4);
        controller->terminate();
    }
    // More than 30 refusals shows that the stepping really covered the range rather than stopping
    // after a few budgets.
    EXPECT_GT(refused, 30);
}

TEST_F(PlugControllerTest, TextsAndConversions)
{
    // Mix and Delay run from 0 to 100, so normalized 0.25 is plain 25 and plain 75 is 0.75.
    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kMixId, 0.25), 25.);
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kDelayId, 75.), 0.75);
    String128 s{};
    // Bypass has one step, so 0.6 reads as the upper state, "On".
    controller->getParamStringByValue(kBypassId, 0.6, s);
    EXPECT_EQ(text(s), "On");
    // Mix shows no decimals: plain 33.3 reads "33".
    controller->getParamStringByValue(kMixId, 0.333, s);
    EXPECT_EQ(text(s), "33");
    ParamValue v = -1;
    TChar in[] = STR16("80");
    // "80" on the 0 to 100 range of Delay gives 0.8.
    EXPECT_EQ(controller->getParamValueByString(kDelayId, in, v), kResultTrue);
    EXPECT_DOUBLE_EQ(v, 0.8);
}

TEST_F(PlugControllerTest, ReadsDefaultState)
{
    // Values differing from those in the state, so each one read is seen to change.
    setAll(0.1, 0.2, 1.0, 1.0);
    // Index 0 (Mix) 0.5, index 1 (Shift Bypass) 0.0, index 2 (Delay) 0.5, bypass word 0.
    EXPECT_EQ(setState(stateBytes({0.5, 0.0, 0.5}, 0)), kResultOk);
    expectAll(0.5, 0.5, 0.0, 0.0);
}

TEST_F(PlugControllerTest, ReadsValuesByParameterId)
{
    // Index 0 is Mix, 1 Shift Bypass, 2 Delay; indices 3 to 7 belong to nothing.
    EXPECT_EQ(setState(stateBytes({0.25, 1.0, 0.75, 0.9, 0.9, 0.9, 0.9, 0.9}, 1)), kResultOk);
    // Delay takes 0.75 from index 2 and Shift Bypass 1.0 from index 1; the 0.9 values at indices 3
    // to 7 change nothing and add no parameter.
    expectAll(0.25, 0.75, 1.0, 1.0);
    EXPECT_EQ(controller->getParameterCount(), 4);
}

TEST_F(PlugControllerTest, BypassWordIsOnAboveZero)
{
    struct Case
    {
        int32_t word;
        ParamValue expected;
    } cases[] = {{5, 1.0}, {1, 1.0}, {0, 0.0}, {-1, 0.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word);
        // Starts from the opposite of the expected result, so each case must change the value to
        // pass.
        controller->setParamNormalized(kBypassId, 1.0 - c.expected);
        EXPECT_EQ(setState(stateBytes({0.5, 0.0, 0.5}, c.word)), kResultOk);
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(kBypassId), c.expected);
    }
}

TEST_F(PlugControllerTest, ValuesOutsideTheRangeAreClamped)
{
    // Mix 1.7 is clamped to 1.0 and Shift Bypass -3.0 to 0.0.
    EXPECT_EQ(setState(stateBytes({1.7, -3.0, 0.5}, 0)), kResultOk);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kMixId), 1.0);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(kShiftBypassId), 0.0);
}

TEST_F(PlugControllerTest, NotANumberReadsAsZero)
{
    // The processor runs a NaN value as 0; the controller shows the same instead of passing the
    // NaN on to the host.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(setState(stateBytes({nan, nan, nan}, 0)), kResultOk);
    for (ParamID id : {ParamID(kMixId), ParamID(kShiftBypassId), ParamID(kDelayId)})
        EXPECT_EQ(controller->getParamNormalized(id), 0.0) << id;
}

TEST_F(PlugControllerTest, FailedReadChangesNothing)
{
    setAll(0.1, 0.2, 1.0, 1.0);
    const auto full = stateBytes({0.9, 0.0, 0.9}, 0);
    // All four lengths stop short of the 76 bytes a state needs: empty, inside the header, inside
    // the first value, and inside the bypass word.
    for (size_t length : {size_t(0), size_t(4), size_t(16), size_t(72)})
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(setState(std::vector<uint8_t>(full.begin(), full.begin() + length)),
                  kResultFalse);
        // A read that fails part-way leaves every value as it was, not just the ones before the
        // break.
        expectAll(0.1, 0.2, 1.0, 1.0);
    }
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
    expectAll(0.1, 0.2, 1.0, 1.0);
}

TEST_F(PlugControllerTest, LongerStreamReadsItsFirst76Bytes)
{
    auto bytes = stateBytes({0.3, 0.0, 0.6}, 0);
    // 24 extra bytes of 0xFF after the 76 the state needs; they are not read, so the result
    // matches the plain state.
    bytes.resize(100, 0xFF);
    EXPECT_EQ(setState(bytes), kResultOk);
    expectAll(0.3, 0.6, 0.0, 0.0);
}

TEST_F(PlugControllerTest, KeepsNoStateOfItsOwn)
{
    auto stream = owned(new MemoryStream());
    // Both answers kNotImplemented: everything the controller shows comes from the processor's
    // state.
    EXPECT_EQ(controller->getState(stream), kNotImplemented);
    EXPECT_EQ(controller->setState(stream), kNotImplemented);
}

TEST_F(PlugControllerTest, AboutControllerList)
{
    // The list only stores the pointers; distinct addresses stand in for sub-controllers.
    char storage[3];
    // Distinct addresses inside one char array; the list never dereferences them, so no real
    // sub-controller is needed.
    auto* a = reinterpret_cast<PlugController::AboutController*>(&storage[0]);
    auto* b = reinterpret_cast<PlugController::AboutController*>(&storage[1]);
    auto* c = reinterpret_cast<PlugController::AboutController*>(&storage[2]);
    using List = std::vector<PlugController::AboutController*>;

    controller->addAboutController(a);
    controller->addAboutController(b);
    // The list keeps duplicates in the order they were added.
    controller->addAboutController(a);
    EXPECT_EQ(controller->getAboutControllers(), (List{a, b, a}));

    // Removing a pointer that is not in the list changes nothing.
    controller->removeAboutController(c);
    EXPECT_EQ(controller->getAboutControllers(), (List{a, b, a}));

    // Removing takes out the first match only: the second a remains after b.
    controller->removeAboutController(a);
    EXPECT_EQ(controller->getAboutControllers(), (List{b, a}));

    controller->removeAboutController(a);
    controller->removeAboutController(b);
    EXPECT_TRUE(controller->getAboutControllers().empty());
}

TEST(PlugControllerInstance, CreateInstanceHoldsOneReference)
{
    // createInstance takes no context here; the object starts with one reference.
    FUnknown* unknown = PlugController::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);
    IEditController* edit = nullptr;
    ASSERT_EQ(unknown->queryInterface(IEditController::iid, reinterpret_cast<void**>(&edit)),
              kResultOk);
    // Each successful queryInterface adds a reference, so releasing it drops the count back to 1.
    EXPECT_EQ(edit->release(), 1u);
    IConnectionPoint* connection = nullptr;
    ASSERT_EQ(unknown->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&connection)),
              kResultOk);
    EXPECT_EQ(connection->release(), 1u);
    // The last release brings the count to 0 and ends the object.
    EXPECT_EQ(unknown->release(), 0u);
}

} // namespace
