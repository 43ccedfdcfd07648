// Block parameters: values and ranges, the list, smoothing, link groups and modulation links.

#include "dsplib/DSPFunction.h"
#include "dsplib/DSPParameter.h"

#include "tests/support/alloc_guard.h"
#include "tests/support/text16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::String16;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Name given to every parameter in these tests; the trailing 0 terminates the char16 string the
// constructor copies.
const char16 kTitle[] = {'G', 'a', 'i', 'n', 0};
// A new parameter's range is -kMax to kMax, so clamping leaves finite values alone until setRange
// narrows it.
constexpr double kMax = std::numeric_limits<double>::max();

// Key 1 and no range; owned() adopts the reference that new creates, so the IPtr frees the
// parameter when the test ends.
IPtr<DSPParameter> makeParam(int32 flags = 0, double def = 0.0)
{
    return owned(new DSPParameter(1, kTitle, def, flags));
}

// A source block whose "last outputs" are a buffer the test fills.
template <typename T>
struct FakeSource
{
    // Wraps a Controller whose lastOutputs points at this struct's own one-channel table, so
    // applyModulation(k) reads samples[k] as the source's output at sample k. Sample size 1 goes
    // with double buffers and 0 with float ones, which sets the precision the link reads.
    explicit FakeSource(int32 sampleSize) : block(owned(new Controller(99)))
    {
        block->setSampleSize(sampleSize);
        ptr = samples.data();
        block->lastOutputs = &ptr;
    }
    // Sixteen samples, enough for every sample index from 0 to 15 that the tests pass to
    // applyModulation.
    std::vector<T> samples = std::vector<T>(16, T(0));
    // The single channel pointer. lastOutputs keeps its address, so ptr must outlive any use of
    // block, and samples must not be resized after construction.
    T* ptr;
    IPtr<DSPFunction> block;
};

} // namespace

//------------------------------------------------------------------------
// DSPParameter
//------------------------------------------------------------------------
TEST(DSPParameter, NewParameterState)
{
    // Checks the constructor's defaults: value and default both take def, the rate is 44100 Hz,
    // the range is unbounded, smoothing is on for 5 ms, the link group is 0 and there is no
    // modulation link.
    auto p = makeParam(kParamSmoothed, 0.5);
    EXPECT_EQ(p->key, 1);
    EXPECT_EQ(p->value, 0.5);
    EXPECT_EQ(p->defaultValue, 0.5);
    EXPECT_EQ(p->sampleRate, 44100.0);
    EXPECT_EQ(p->minValue, -kMax);
    EXPECT_EQ(p->maxValue, kMax);
    EXPECT_EQ(p->smoothingOn, 1);
    EXPECT_EQ(p->smoothingMs, 5.0);
    EXPECT_EQ(p->linkGroup, 0);
    EXPECT_FALSE(p->hasModSource());
    EXPECT_FALSE(p->linkedModulated);
    // isA with no argument gives the exact class name, and with one it compares only that name.
    // isTypeOf with true also accepts base classes, which is why FObject matches there but not in
    // isA.
    EXPECT_STREQ(p->isA(), "DSPParameter");
    EXPECT_TRUE(p->isA("DSPParameter"));
    EXPECT_FALSE(p->isA("FObject"));
    EXPECT_TRUE(p->isTypeOf("FObject", true));
    EXPECT_FALSE(p->isTypeOf("DSPFunction", true));
}

TEST(DSPParameter, NameIsCopiedAndTruncated)
{
    // A 300-character name keeps its first 127 characters, so the buffer holds 127 plus the
    // terminator; a null name leaves it empty.
    String16 longName(300, 'x');
    IPtr<DSPParameter> p = owned(new DSPParameter(0, longName.c_str(), 0, 0));
    EXPECT_EQ(String16(p->name), String16(127, 'x'));
    IPtr<DSPParameter> unnamed = owned(new DSPParameter(0, nullptr, 0, 0));
    EXPECT_EQ(unnamed->name[0], 0);
}

TEST(DSPParameter, SetValueClampsAndHonoursReadOnly)
{
    auto p = makeParam();
    // NaN fails every comparison, and the clamp turns it into minValue, here -kMax.
    p->setValue(std::nan(""), false, false);
    EXPECT_EQ(p->value, -kMax);

    p->setRange(-1.0, 1.0);
    // With the range -1 to 1, 5 clamps to 1 and the second argument false leaves the default at 0.
    // With true at the next call, the default also moves to the clamped -1.
    p->setValue(5.0, false, false);
    EXPECT_EQ(p->value, 1.0);
    EXPECT_EQ(p->defaultValue, 0.0);
    p->setValue(-5.0, true, false);
    EXPECT_EQ(p->value, -1.0);
    EXPECT_EQ(p->defaultValue, -1.0);

    // A read-only parameter ignores setValue unless the third argument is true, which forces both
    // value and default.
    auto ro = makeParam(kParamReadOnly);
    ro->setValue(3.0, true, false);
    EXPECT_EQ(ro->value, 0.0);
    ro->setValue(3.0, true, true);
    EXPECT_EQ(ro->value, 3.0);
    EXPECT_EQ(ro->defaultValue, 3.0);
}

TEST(DSPParameter, SetRangeClampsValueAndDefault)
{
    // setRange clamps both stored numbers: the value -10 rises to 0 and the default 10 falls to 5.
    auto p = makeParam(0, 10.0);
    p->setValue(-10.0, false, false);
    p->setRange(0.0, 5.0);
    EXPECT_EQ(p->value, 0.0);
    EXPECT_EQ(p->defaultValue, 5.0);
}

//------------------------------------------------------------------------
// Smoothing
//------------------------------------------------------------------------
TEST(DSPParameter, SmoothingPoleAndFirstSteps)
{
    auto p = makeParam(kParamSmoothed, 0.0);
    p->setValue(0.7, false, false);
    EXPECT_EQ(p->getValue(), 0.0); // not prepared yet: coefficients are 0

    // prepareSmoothing returns 0 and computes pole = exp((1000 / 5 ms) * -2.2 / 44100) =
    // exp(-0.0099773) ≈ 0.99007228 and coeff = 1 - pole. It seeds the glide state with the current
    // value.
    EXPECT_EQ(p->prepareSmoothing(), 0);
    EXPECT_DOUBLE_EQ(p->smoothPole, 0.9900722841133152);
    EXPECT_DOUBLE_EQ(p->smoothCoeff, 1.0 - 0.9900722841133152);
    EXPECT_NEAR(p->getValue(), 0.7, 1e-15); // the glide starts at the current value
    EXPECT_NEAR(p->getValue(), 0.7, 1e-15);

    auto q = makeParam(kParamSmoothed, 0.0);
    q->prepareSmoothing();
    // Prepared first, then stepped: the first read is coeff * 1 + pole * 0 = 1 - pole ≈ 0.0099277.
    q->setValue(1.0, false, false);
    EXPECT_DOUBLE_EQ(q->getValue(), 0.00992771588668484);
    // One-pole glide: after n steps 1 - pole^n, e^-2.2 of the jump left after 5 ms.
    double y = 0;
    // Reads 2 to 220, so y is the 220th output, 1 - pole^220.
    for (int n = 2; n <= 220; ++n)
        y = q->getValue();
    EXPECT_NEAR(y, 1.0 - std::pow(0.9900722841133152, 220), 1e-12);
    // 5 ms at 44100 Hz is 220.5 samples, and ln(pole) * 220.5 = -2.2 by construction, so the glide
    // covers 1 - e^-2.2 ≈ 89% of the jump in that time.
    EXPECT_NEAR(1.0 - std::pow(0.9900722841133152, 220.5), 1.0 - std::exp(-2.2), 1e-12);
}

// Smoothing needs the kParamSmoothed flag, smoothingOn equal to exactly 1 and no linkedModulated
// mark. Both 0 and 2 turn it off, and the 0x40 and 0x80 flag values give no glide.
TEST(DSPParameter, SmoothingAppliesOnlyWhenFullyEnabled)
{
    struct Case
    {
        int32 flags;
        int32 on;
        bool linkedModulated;
        bool expectSmoothing;
    };
    const Case cases[] = {
        {kParamSmoothed, 1, false, true},  {0x40, 1, false, false},
        {0x80, 1, false, false},           {kParamSmoothed, 0, false, false},
        {kParamSmoothed, 2, false, false}, {kParamSmoothed, 1, true, false},
    };
    for (const auto& c : cases)
    {
        auto p = makeParam(c.flags, 0.0);
        p->smoothingOn = c.on;
        p->linkedModulated = c.linkedModulated;
        p->prepareSmoothing();
        p->setValue(1.0, false, false);
        // An unsmoothed parameter reads 1.0 at once, while a gliding one first reads 1 - pole, so
        // != 1.0 tells the two apart.
        EXPECT_EQ(p->getValue() != 1.0, c.expectSmoothing) << "flags " << c.flags << " on " << c.on;
    }
}

// prepare on the block hands its 48000 Hz rate to each parameter and recomputes the pole for it.
// The 0.5 set before preparation is where the glide starts, so the first read is already 0.5.
TEST(DSPParameter, PrepareRestartsTheGlideAtTheBlocksRate)
{
    IPtr<DSPFunction> f = owned(new DSPFunction(1, 1, 1));
    f->addParameter(0, kTitle, 0.0, kParamSmoothed);
    f->setSampleRate(48000.0);
    f->setParameter(0, 0.5, false, false);
    EXPECT_EQ(f->prepare(), 0);
    DSPParameter* p = f->findParameter(0, 0);
    EXPECT_EQ(p->sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(p->smoothPole, std::exp(200.0 * (-2.2 / 48000.0)));
    EXPECT_NEAR(f->getParameterValue(0, 0), 0.5, 1e-15);
}

TEST(DSPParameter, SteadyWhileNoGlideOrASettledOne)
{
    // Without smoothing, isSteady is true at once and reports the stored value 0.25.
    auto plain = makeParam(0, 0.25);
    double v = 0.0;
    EXPECT_TRUE(plain->isSteady(v));
    EXPECT_EQ(v, 0.25);

    // A glide is steady only once one more step leaves its state as it is; the value given is
    // then the one every later read returns.
    auto q = makeParam(kParamSmoothed, 0.0);
    q->prepareSmoothing();
    q->setValue(1.0, false, false);
    EXPECT_FALSE(q->isSteady(v));
    int reads = 0;
    // The cap of 100000 reads keeps a glide that never settles from hanging the test. More than
    // 1000 reads are needed because the state nears the target geometrically, far past the 220
    // samples of one time constant.
    while (!q->isSteady(v) && reads < 100000)
    {
        q->getValue();
        ++reads;
    }
    ASSERT_TRUE(q->isSteady(v));
    EXPECT_GT(reads, 1000);
    const double state = q->smoothState;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(q->getValue(), v);
    EXPECT_EQ(q->smoothState, state);
}

//------------------------------------------------------------------------
// ParameterList
//------------------------------------------------------------------------
TEST(ParameterList, AddFindAtAndDuplicates)
{
    // An empty list has no storage: size, find and at give 0 or null, and remove reports false.
    ParameterList list;
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.find(1), nullptr);
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_FALSE(list.remove(1)); // no storage yet

    // add adopts the reference from new and returns the pointer. A duplicate key is accepted; find
    // then returns the one added second, while at keeps insertion order.
    DSPParameter* a = list.add(new DSPParameter(5, kTitle, 1.0, 0));
    DSPParameter* b = list.add(new DSPParameter(5, kTitle, 2.0, 0));
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.find(5), b);
    EXPECT_EQ(list.at(0), a);
    // at returns null for any index outside 0 to size - 1, negative ones included.
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    // The first add creates storage with room for at least 10 parameters.
    EXPECT_GE(list.params->capacity(), 10u);
}

TEST(ParameterList, RemoveShiftsLaterParameters)
{
    ParameterList list;
    list.add(new DSPParameter(10, kTitle, 0, 0));
    DSPParameter* mid = list.add(new DSPParameter(20, kTitle, 0, 0));
    DSPParameter* last = list.add(new DSPParameter(30, kTitle, 0, 0));
    // An extra reference keeps mid alive after the list drops it, so release can report the final
    // count.
    mid->addRef();
    // Once storage exists, remove returns true even for an absent key, unlike the false it gives
    // before any storage.
    EXPECT_TRUE(list.remove(99)); // absent key: true, nothing changes
    EXPECT_EQ(list.size(), 3);
    // Removing key 20 from the middle shifts key 30 from index 2 to index 1.
    EXPECT_TRUE(list.remove(20));
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.find(20), nullptr);
    EXPECT_EQ(list.find(30), last);
    EXPECT_EQ(list.at(1), last);
    EXPECT_EQ(mid->release(), 0u); // the list gave its reference back
}

TEST(ParameterList, ReserveOnlyBeforeStorageAndClearKeepsIt)
{
    ParameterList list;
    // reserve on an empty list creates the storage, after which remove returns true.
    list.reserve(32);
    ASSERT_NE(list.params, nullptr);
    EXPECT_GE(list.params->capacity(), 32u);
    EXPECT_TRUE(list.remove(1));
    list.add(new DSPParameter(1, kTitle, 0, 0));
    auto* storage = list.params;
    // A second reserve after storage exists does nothing: the same vector keeps a capacity below
    // 100.
    list.reserve(100);
    EXPECT_EQ(list.params, storage);
    EXPECT_LT(list.params->capacity(), 100u);
    // clear drops the parameters but keeps the storage object.
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.find(1), nullptr);
    EXPECT_EQ(list.params, storage);
}

//------------------------------------------------------------------------
// Block parameter operations
//------------------------------------------------------------------------
TEST(BlockParameters, AddParameterPerChannel)
{
    // The block has 2 inputs and 2 outputs. A per-input parameter at index 3 becomes one parameter
    // per input, keys 12 and 13, both recording 12 as their baseKey.
    IPtr<DSPFunction> f = owned(new DSPFunction(1, 2, 2));
    f->addParameter(3, kTitle, 9.0, -1.0, 1.0, kParamPerInput);
    ASSERT_NE(f->parameters.find(12), nullptr);
    ASSERT_NE(f->parameters.find(13), nullptr);
    EXPECT_EQ(f->parameters.find(14), nullptr);
    EXPECT_EQ(f->parameters.find(13)->baseKey, 12);
    EXPECT_EQ(f->parameters.find(13)->value, 1.0); // default clamped into the range
    // A fresh block already holds two parameters, so the first added one sits at index 2.
    EXPECT_EQ(f->parameters.at(2)->key, 12);

    IPtr<DSPFunction> g = owned(new DSPFunction(2, 2, 2));
    // Per input and output on a 2 by 2 block gives four parameters, keys 12 to 15, on top of the
    // two the block starts with.
    g->addParameter(3, kTitle, 0.0, kParamPerInputOutput);
    EXPECT_EQ(g->parameters.size(), 2 + 4);
    for (int32 key = 12; key <= 15; ++key)
        EXPECT_EQ(g->parameters.find(key)->baseKey, 12);

    IPtr<DSPFunction> gen = owned(new Generator(3, 2));
    // The Generator's list holds only two parameters after this per-input add.
    gen->addParameter(3, kTitle, 0.0, kParamPerInput);
    EXPECT_EQ(gen->parameters.size(), 2);
}

TEST(BlockParameters, MissingParametersAreHarmless)
{
    // Setters on key 77, which does not exist, change nothing and create nothing; the getter
    // returns 0.
    IPtr<DSPFunction> f = owned(new DSPFunction(1, 1, 1));
    f->setParameter(77, 1.0, false, false);
    f->setParameterSmoothing(77, 0);
    f->setParameterLinkGroup(77, 3);
    EXPECT_EQ(f->getParameterValue(77, 0), 0.0);
    EXPECT_EQ(f->parameters.size(), 2);
}

TEST(BlockParameters, LinkGroupsSetTheirMembers)
{
    // Parameters 0, 1, 2 and 4 go into group 7 and 3 into group 8. A set on a linked parameter
    // reaches the other linked members of the same nonzero group, value and default. Parameter 2
    // lacks kParamLinked, 3 is in another group, and read-only 4 is reached only when the call
    // forces it.
    IPtr<DSPFunction> f = owned(new DSPFunction(1, 1, 1));
    f->addParameter(0, kTitle, 0.0, kParamLinked);
    f->addParameter(1, kTitle, 0.0, kParamLinked);
    f->addParameter(2, kTitle, 0.0, 0);            // same group, not linked
    f->addParameter(3, kTitle, 0.0, kParamLinked); // other group
    f->addParameter(4, kTitle, 0.0, kParamLinked | kParamReadOnly);

    f->setParameter(0, 0.5, false, false); // group 0: only itself
    EXPECT_EQ(f->getParameterValue(0, 0), 0.5);
    EXPECT_EQ(f->getParameterValue(1, 0), 0.0);

    for (int32 i : {0, 1, 2, 4})
        f->setParameterLinkGroup(i, 7);
    f->setParameterLinkGroup(3, 8);
    f->setParameter(1, 0.25, true, false);
    EXPECT_EQ(f->getParameterValue(0, 0), 0.25);
    EXPECT_EQ(f->getParameterValue(1, 0), 0.25);
    EXPECT_EQ(f->findParameter(0, 0)->defaultValue, 0.25);
    EXPECT_EQ(f->getParameterValue(2, 0), 0.0);
    EXPECT_EQ(f->getParameterValue(3, 0), 0.0);
    EXPECT_EQ(f->getParameterValue(4, 0), 0.0); // read-only member, not forced
    // Forcing with the third argument true also writes the read-only member of the group.
    f->setParameter(1, 0.125, false, true);
    EXPECT_EQ(f->getParameterValue(4, 0), 0.125);
}

//------------------------------------------------------------------------
// Modulation
//------------------------------------------------------------------------
TEST(ModSource, TickFiresEveryDividerCalls)
{
    // Divider 1 fires on every tick. Divider 3 fires on the first call and then on every third, so
    // on calls 1, 4 and 7 of seven.
    ModSource one(nullptr, kModReplace, 0.0, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(one.tick());
    ModSource three(nullptr, kModReplace, 0.0, 3);
    std::vector<bool> fired;
    for (int i = 0; i < 7; ++i)
        fired.push_back(three.tick());
    EXPECT_EQ(fired, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST(ModSource, ActiveOnlyWhileTheSourceIsNotBypassed)
{
    IPtr<DSPFunction> src = owned(new Controller(1));
    // A Controller with no sample size set reports sourceIsDouble 1, so the link reads its outputs
    // as double.
    ModSource link(src.get(), kModReplace, 0.0, 1);
    EXPECT_EQ(link.sourceIsDouble, 1);
    EXPECT_TRUE(link.isActive());
    // Setting the source's bypass parameter to 1 makes the link inactive; a link without a source
    // is not active either.
    src->setParameter(kBypassParamIndex, 1.0, false, false);
    EXPECT_FALSE(link.isActive());
    ModSource none(nullptr, kModReplace, 0.0, 1);
    EXPECT_FALSE(none.isActive());
}

TEST(BlockParameters, ConnectModulationNeedsAModulatableParameter)
{
    IPtr<DSPFunction> src = owned(new Controller(1));
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    f->addParameter(0, kTitle, 0.0, 0);
    f->addParameter(1, kTitle, 0.0, kParamModulatable);
    // connectModulation returns null for a parameter without kParamModulatable and for an index
    // with no parameter, and hasModulation stays false.
    EXPECT_EQ(f->connectModulation(src.get(), 0, kModReplace, 1), nullptr);
    EXPECT_EQ(f->connectModulation(src.get(), 5, kModReplace, 1), nullptr);
    EXPECT_FALSE(f->hasModulation);
    // A new link starts with counter 0 and keeps the divider and mode it was given.
    ModSource* first = f->connectModulation(src.get(), 1, kModAdd, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(f->hasModulation);
    EXPECT_EQ(first->source, src.get());
    EXPECT_EQ(first->divider, 1);
    EXPECT_EQ(first->counter, 0);
    EXPECT_EQ(first->modulationMode, kModAdd);
    // The five-argument form names the channel. Connecting the same parameter again makes the new
    // link its modSource.
    ModSource* second = f->connectModulation(src.get(), 1, 0, kModSubtract, 1);
    EXPECT_EQ(f->findParameter(1, 0)->modSource, second);
}

// Expected value and default after one source sample of 0.25 is applied to a parameter that starts
// at 0.5.
struct ModCase
{
    int32 mode;
    double expectedValue;
    double expectedDefault;
};

class ModulationModes : public ::testing::TestWithParam<ModCase>
{
};

TEST_P(ModulationModes, SetValueFromTheSource)
{
    const auto& tc = GetParam();
    FakeSource<double> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    // Read-only and smoothed: the link writes a read-only parameter all the same, and a read
    // returns the value without a glide.
    f->addParameter(0, kTitle, 0.5, kParamModulatable | kParamReadOnly | kParamSmoothed);
    ASSERT_NE(f->connectModulation(src.block.get(), 0, tc.mode, 1), nullptr);
    src.samples[3] = 0.25;
    // Reads sample 3 of the source's last outputs, the 0.25 just stored.
    f->applyModulation(3);
    DSPParameter* p = f->findParameter(0, 0);
    EXPECT_EQ(p->value, tc.expectedValue);
    EXPECT_EQ(p->defaultValue, tc.expectedDefault);
    EXPECT_EQ(f->getParameterValue(0, 0), tc.expectedValue); // no smoothing with a link

    // A bypassed source leaves the value as it is.
    src.samples[4] = 0.125;
    src.block->setParameter(kBypassParamIndex, 1.0, false, false);
    f->applyModulation(4);
    EXPECT_EQ(p->value, tc.expectedValue);
}

// Replace sets value and default to 0.25. Add gives 0.5 + 0.25 = 0.75 and subtract gives 0.5 -
// 0.25 = 0.25, both leaving the default at 0.5. Mode 17, none of the three, gives the replace
// result.
INSTANTIATE_TEST_SUITE_P(BlockParameters, ModulationModes,
                         ::testing::Values(ModCase{kModReplace, 0.25, 0.25},
                                           ModCase{kModAdd, 0.75, 0.5},
                                           ModCase{kModSubtract, 0.25, 0.5},
                                           ModCase{17, 0.25, 0.25}));

TEST(BlockParameters, ModulationPrecisionFollowsTheBlock)
{
    // 64-bit block, 64-bit source: the value is kept as computed.
    FakeSource<double> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    f->addParameter(0, kTitle, 0.3, kParamModulatable);
    f->connectModulation(src.block.get(), 0, kModAdd, 1);
    src.samples[0] = 0.1;
    // A 64-bit block with a 64-bit source keeps the double sum exactly.
    f->applyModulation(0);
    EXPECT_EQ(f->getParameterValue(0, 0), 0.3 + 0.1);

    // 32-bit block, 32-bit source: the source is widened and the value rounded to float.
    FakeSource<float> fsrc(0);
    IPtr<DSPFunction> g = owned(new DSPFunction(3, 1, 1));
    // Sample size 0 on both block and source gives the 32-bit path: the link reports
    // sourceIsDouble 0. The float sample is widened and added in double, and the result is rounded
    // to float, which differs from the unrounded sum.
    g->setSampleSize(0);
    g->addParameter(0, kTitle, 0.3, kParamModulatable);
    ModSource* link = g->connectModulation(fsrc.block.get(), 0, kModAdd, 1);
    EXPECT_EQ(link->sourceIsDouble, 0);
    fsrc.samples[2] = 0.1f;
    g->applyModulation(2);
    EXPECT_EQ(g->getParameterValue(0, 0),
              static_cast<double>(static_cast<float>(0.3 + static_cast<double>(0.1f))));
    EXPECT_NE(g->getParameterValue(0, 0), 0.3 + static_cast<double>(0.1f));
}

TEST(BlockParameters, ModulationReachesPerChannelParametersAndLinkedGroups)
{
    FakeSource<double> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 2, 2));
    // A per-input parameter at index 3 (keys 12 and 13) and plain parameter 4 are all linked into
    // group 7; 4 is smoothed but not modulatable.
    f->addParameter(3, kTitle, 0.0, -1.0, 1.0, kParamPerInput | kParamModulatable | kParamLinked);
    f->setParameterLinkGroup(3, 0, 7);
    f->setParameterLinkGroup(3, 1, 7);
    f->addParameter(4, kTitle, 0.0, kParamLinked | kParamSmoothed); // group member, not modulatable
    f->setParameterLinkGroup(4, 7);

    // Connecting channel 1 marks every modulatable linked member of group 7, keys 12 and 13, as
    // linkedModulated, which turns off their smoothing; parameter 4 is not marked.
    ASSERT_NE(f->connectModulation(src.block.get(), 3, 1, kModReplace, 1), nullptr);
    EXPECT_TRUE(f->parameters.find(12)->linkedModulated);
    EXPECT_TRUE(f->parameters.find(13)->linkedModulated);
    EXPECT_FALSE(f->findParameter(4, 0)->linkedModulated);
    EXPECT_FALSE(f->parameters.find(12)->hasModSource()); // only the addressed one carries it

    src.samples[1] = 5.0; // clamped by the range
    // 5.0 clamps to 1.0 on both channels, channel 0 getting it through the group although only
    // channel 1 holds the link. Parameter 4, with its unbounded range, keeps 5.0.
    f->applyModulation(1);
    EXPECT_EQ(f->getParameterValue(3, 0), 1.0);
    EXPECT_EQ(f->getParameterValue(3, 1), 1.0);
    EXPECT_EQ(f->findParameter(4, 0)->value, 5.0); // the group takes the value as a whole
}

TEST(BlockParameters, ModulationWaitsForTheSourcesOutputs)
{
    // A Controller that has not processed yet has no last outputs, so applying does nothing. The
    // value stays 0.5, the counter does not advance and readSource gives 0.
    IPtr<DSPFunction> src = owned(new Controller(1));
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    f->addParameter(0, kTitle, 0.5, kParamModulatable);
    ModSource* link = f->connectModulation(src.get(), 0, kModReplace, 1);
    f->applyModulation(0); // the source has not run yet
    EXPECT_EQ(f->getParameterValue(0, 0), 0.5);
    EXPECT_EQ(link->counter, 0);
    EXPECT_EQ(link->readSource(0), 0.0);
}

TEST(BlockParameters, PrepareRefreshesTheSourcePrecision)
{
    FakeSource<float> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    f->addParameter(0, kTitle, 0.0, kParamModulatable);
    // The link is made while the source is 64-bit, and only prepare picks up the switch to 32-bit.
    // After it, sample 15 is read as a float, and 0.5f widens to exactly 0.5.
    ModSource* link = f->connectModulation(src.block.get(), 0, kModReplace, 1);
    EXPECT_EQ(link->sourceIsDouble, 1);
    src.block->setSampleSize(0); // configured for 32-bit work after the link was made
    f->prepare();
    EXPECT_EQ(link->sourceIsDouble, 0);
    src.samples[15] = 0.5f;
    f->applyModulation(15);
    EXPECT_EQ(f->getParameterValue(0, 0), 0.5);
}

TEST(BlockParameters, ApplyModulationAllocatesNothing)
{
    FakeSource<double> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 2, 2));
    // Per input and output on a 2 by 2 block, linked at channel 3 in add mode; sixteen
    // applications must not touch the heap.
    f->addParameter(0, kTitle, 0.0, kParamModulatable | kParamPerInputOutput);
    f->connectModulation(src.block.get(), 0, 3, kModAdd, 1);
    EXPECT_NO_ALLOCATION(for (int k = 0; k < 16; ++k) f->applyModulation(k));
}

TEST(BlockParameters, ModulationFollowsLaterChangesOfTheParameterLists)
{
    FakeSource<double> src(1);
    IPtr<DSPFunction> f = owned(new DSPFunction(2, 1, 1));
    // The link reaches its parameter through the key, looked up again at each application, not
    // through the object found at connect time.
    f->addParameter(0, kTitle, 0.5, kParamModulatable);
    DSPParameter* linked = f->findParameter(0, 0);
    ASSERT_NE(f->connectModulation(src.block.get(), 0, kModReplace, 1), nullptr);

    // A parameter added later under the same key is the one the link's setParameter reaches.
    f->addParameter(0, kTitle, 0.5, 0);
    DSPParameter* newer = f->findParameter(0, 0);
    ASSERT_NE(newer, linked);
    src.samples[2] = 0.25;
    f->applyModulation(2);
    EXPECT_EQ(newer->value, 0.25);
    EXPECT_EQ(linked->value, 0.5);

    // With the key removed, the link finds nothing to set.
    EXPECT_TRUE(f->parameters.remove(f->parameterKey(0, 0)));
    src.samples[3] = 0.75;
    f->applyModulation(3);
    EXPECT_EQ(linked->value, 0.5);

    // A "Bypass" added to the source later decides whether the link is active.
    IPtr<DSPFunction> g = owned(new DSPFunction(3, 1, 1));
    g->addParameter(0, kTitle, 0.5, kParamModulatable);
    ASSERT_NE(g->connectModulation(src.block.get(), 0, kModReplace, 1), nullptr);
    g->applyModulation(2);
    EXPECT_EQ(g->getParameterValue(0, 0), 0.25);
    // The Controller already has a bypass parameter. One added later under the same key with value
    // 1 is the one found, so sample 3's 0.75 is ignored.
    src.block->addParameter(kBypassParamIndex, kTitle, 1.0, 0);
    g->applyModulation(3);
    EXPECT_EQ(g->getParameterValue(0, 0), 0.25);
}

// A ModulationPass looks the links up once and must then act exactly as applyModulation does,
// sample by sample: value, default, tick counter, linked groups, precision, bypassed sources.
TEST(BlockParameters, ModulationPassActsAsApplyModulation)
{
    // Each case runs two identical blocks: block 0 uses applyModulation and block 1 a single
    // ModulationPass. After every sample, both parameters' value and default and the link counters
    // must match.
    struct Case
    {
        const char* name;
        int32 mode;
        int32 divider;
        bool linked;
        bool floatBlock;
        bool bypassed;
    };
    const Case cases[] = {
        {"replace", kModReplace, 1, false, false, false},
        {"add, every third sample", kModAdd, 3, false, false, false},
        {"subtract, linked group", kModSubtract, 1, true, false, false},
        {"32-bit block", kModAdd, 1, false, true, false},
        {"bypassed source", kModReplace, 1, false, false, true},
    };
    for (const Case& c : cases)
    {
        FakeSource<double> src(1);
        // Samples run from -1.7 to 2.8 in steps of 0.3, so the range -1 to 2 clamps both ends:
        // sample 0 gives -1, and sample 13, 2.2, gives 2.
        for (int k = 0; k < 16; ++k)
            src.samples[static_cast<size_t>(k)] = 0.3 * k - 1.7;
        if (c.bypassed)
            src.block->setParameter(kBypassParamIndex, 1.0, false, false);
        IPtr<DSPFunction> blocks[2] = {owned(new DSPFunction(2, 1, 1)),
                                       owned(new DSPFunction(2, 1, 1))};
        for (auto& f : blocks)
        {
            if (c.floatBlock)
                f->setSampleSize(0);
            f->addParameter(0, kTitle, 0.1, -1.0, 2.0,
                            kParamModulatable | kParamReadOnly | (c.linked ? kParamLinked : 0));
            f->addParameter(1, kTitle, 0.0, kParamLinked);
            if (c.linked)
            {
                f->setParameterLinkGroup(0, 5);
                f->setParameterLinkGroup(1, 5);
            }
            ModSource* link = f->connectModulation(src.block.get(), 0, c.mode, 1);
            ASSERT_NE(link, nullptr);
            // The divider is set on the link after connecting, so the divider-3 case fires on
            // samples 0, 3, 6 and so on.
            link->divider = c.divider;
        }
        // beginModulation is called once, after all links exist, and the same pass serves all
        // sixteen samples.
        DSPFunction::ModulationPass pass = blocks[1]->beginModulation();
        for (int32 k = 0; k < 16; ++k)
        {
            blocks[0]->applyModulation(k);
            EXPECT_NO_ALLOCATION(pass.apply(k));
            for (int32 index = 0; index < 2; ++index)
            {
                const DSPParameter* a = blocks[0]->findParameter(index, 0);
                const DSPParameter* b = blocks[1]->findParameter(index, 0);
                EXPECT_EQ(a->value, b->value) << c.name << ", sample " << k;
                EXPECT_EQ(a->defaultValue, b->defaultValue) << c.name << ", sample " << k;
            }
            EXPECT_EQ(blocks[0]->findParameter(0, 0)->modSource->counter,
                      blocks[1]->findParameter(0, 0)->modSource->counter)
                << c.name;
        }
    }
}
