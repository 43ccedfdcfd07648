// What a host may get wrong, and what the processor answers: process calls it cannot process
// (the outputs zeroed where their width is known), and the text of a connection message.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/host_message.h"

#include <functional>
#include <string>

using namespace orbisan::test;

namespace {

// Keeps the texts of the text messages it receives.
class TextProcessor : public PlugProcessor
{
public:
    std::vector<std::string> texts;

protected:
    tresult receiveText(const char8* text) override
    {
        texts.emplace_back(text);
        return kResultOk;
    }
};

// Buffers whose sample size is not that of the activation are not processed: of kSample32 or
// kSample64 the outputs are zeroed and flagged silent; of any other size their width is not
// known, so they are neither read nor written. The next regular call is processed as usual.
TEST(HostCalls, SampleSizeOtherThanTheSetUpsIsNotProcessed)
{
    struct Case
    {
        int32 setUp;
        int32 called;
        bool buffers32;
        bool zeroed;
    };
    const Case cases[] = {
        {kSample32, 2, true, false},        {kSample32, -1, true, false},
        {kSample32, 0x10000, true, false},  {kSample32, kSample64, false, true},
        {kSample64, kSample32, true, true}, {kSample64, 2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "set up " << c.setUp << ", called " << c.called);
        TestHost host;
        host.start(44100.0, 64, c.setUp);
        Buffers<float> in32(2, 64), out32(2, 64);
        Buffers<double> in64(2, 64), out64(2, 64);
        for (int32 ch = 0; ch < 2; ++ch)
        {
            std::fill(in32.data[ch].begin(), in32.data[ch].end(), 0.5f);
            std::fill(out32.data[ch].begin(), out32.data[ch].end(), 9.0f);
            std::fill(in64.data[ch].begin(), in64.data[ch].end(), 0.5);
            std::fill(out64.data[ch].begin(), out64.data[ch].end(), 9.0);
        }
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        if (c.buffers32)
        {
            inBus.channelBuffers32 = in32.get();
            outBus.channelBuffers32 = out32.get();
        }
        else
        {
            inBus.channelBuffers64 = in64.get();
            outBus.channelBuffers64 = out64.get();
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = c.called;
        data.numSamples = 64;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        EXPECT_EQ(host.processor->process(data), kResultOk);
        const double expected = c.zeroed ? 0.0 : 9.0;
        for (int32 ch = 0; ch < 2; ++ch)
            for (int32 k = 0; k < 64; ++k)
            {
                ASSERT_EQ(c.buffers32 ? out32.data[ch][k] : out64.data[ch][k], expected)
                    << ch << " " << k;
            }
        EXPECT_EQ(outBus.silenceFlags, c.zeroed ? 3u : 0u);

        // A regular call afterwards: processed (the outputs are written, nothing is flagged).
        uint64 flags = 0;
        if (c.setUp == kSample32)
            flags = host.run32(in32.get(), 2, out32.get(), 64);
        else
            flags = host.run64(in64.get(), 2, out64.get(), 64);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(c.setUp == kSample32 ? out32.data[0][0] : out64.data[0][0], 0.0);
    }
}

TEST(HostCalls, TextMessagesAreReadBoundedAndTerminated)
{
    for (bool initialized : {false, true})
    {
        SCOPED_TRACE(initialized ? "initialized" : "fresh");
        auto p = owned(new TextProcessor);
        if (initialized)
        {
            ASSERT_EQ(p->initialize(nullptr), kResultOk);
        }
        checkTextMessages([&](IMessage* m) { return p->notify(m); }, p->texts);
        if (initialized)
        {
            EXPECT_EQ(p->terminate(), kResultOk);
        }
    }
}

} // namespace
