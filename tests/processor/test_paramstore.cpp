// The parameter store and its 76-byte state stream.

#include "source/processor/ParamStore.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Copies the stream's whole buffer, from its start up to getSize(), into a vector so that a
// written state can be compared byte for byte with EXPECT_EQ.
std::vector<unsigned char> bytesOf(MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const unsigned char*>(stream.getData());
    return std::vector<unsigned char>(data, data + stream.getSize());
}

// A stream over a copy of the given bytes, positioned at its start.
struct ByteStream
{
    explicit ByteStream(std::vector<unsigned char> b) : bytes(std::move(b)) {}
    std::vector<unsigned char> bytes;
    // The MemoryStream is built over the vector's own storage, so the bytes must not be resized
    // while it is in use. An empty vector is passed as a null pointer with size 0, and the
    // destructor releases the stream.
    MemoryStream* stream()
    {
        s = new MemoryStream(bytes.empty() ? nullptr : bytes.data(),
                             static_cast<TSize>(bytes.size()));
        return s;
    }
    ~ByteStream()
    {
        if (s)
            s->release();
    }
    MemoryStream* s = nullptr;
};

void putDouble(std::vector<unsigned char>& b, size_t offset, double v)
{
    std::memcpy(b.data() + offset, &v, 8); // the test host is little-endian
}

void putInt32(std::vector<unsigned char>& b, size_t offset, int32 v)
{
    std::memcpy(b.data() + offset, &v, 4);
}

// A full stream holding values 0.1, 0.2, ... 0.8, the given header and bypass word.
std::vector<unsigned char> fullStream(int32 bypassWord, uint64 header = 0)
{
    // Every test uses this layout: an 8-byte header at offset 0, eight doubles at offsets 8 to 71
    // and a 32-bit bypass word at 72, which makes 76 bytes in all.
    std::vector<unsigned char> b(76, 0);
    std::memcpy(b.data(), &header, 8);
    for (int i = 0; i < 8; ++i)
        putDouble(b, 8 + 8 * i, 0.1 * (i + 1));
    putInt32(b, 72, bypassWord);
    return b;
}

// Setting every value to one marker lets a test see which entries a read overwrote and which it
// left alone.
void fillStore(ParamStore& store, double v, bool bypass)
{
    for (int32 i = 0; i < store.count; ++i)
        store.values[i] = v;
    store.bypass = bypass;
}

} // namespace

TEST(ParamStore, ConstructsZeroedWithHeaderZero)
{
    ParamStore store(kParamStoreCount);
    EXPECT_EQ(store.count, 8);
    EXPECT_EQ(store.header, 0u);
    EXPECT_FALSE(store.bypass);
    for (int32 i = 0; i < store.count; ++i)
        EXPECT_EQ(store.values[i], 0.0);
}

TEST(ParamStore, WritesLittleEndianLayout)
{
    ParamStore store(kParamStoreCount);
    store.values[0] = 0.5;
    store.values[2] = 0.5;
    for (bool bypass : {false, true})
    {
        store.bypass = bypass;
        MemoryStream stream;
        ASSERT_EQ(store.writeState(&stream), kResultOk);
        std::vector<unsigned char> expected(76, 0);
        // As an IEEE double, 0.5 is 3F E0 followed by six zero bytes. Written little-endian,
        // values[0] at offset 8 puts E0 and 3F at bytes 14 and 15, and values[2] at offset 24 puts
        // them at 30 and 31.
        expected[14] = 0xE0;
        expected[15] = 0x3F;
        expected[30] = 0xE0;
        expected[31] = 0x3F;
        // The flag is written as the int32 1 or 0, so only byte 72 depends on it.
        expected[72] = bypass ? 1 : 0;
        EXPECT_EQ(bytesOf(stream), expected) << "bypass " << bypass;
    }
}

TEST(ParamStore, RoundTripKeepsEveryValueAndTheFlag)
{
    ParamStore a(kParamStoreCount);
    for (int32 i = 0; i < a.count; ++i)
        a.values[i] = 1.0 / (i + 3);
    a.values[5] = -3.0; // out-of-range values are stored as they are
    a.bypass = true;
    MemoryStream stream;
    ASSERT_EQ(a.writeState(&stream), kResultOk);
    // Writing leaves the position at the end of the stream, so the read has to be started over
    // from the header.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);

    ParamStore b(kParamStoreCount);
    ASSERT_EQ(b.readState(&stream), kResultOk);
    for (int32 i = 0; i < a.count; ++i)
        EXPECT_EQ(b.values[i], a.values[i]);
    EXPECT_TRUE(b.bypass);
}

TEST(ParamStore, BypassWordIsOnOnlyAboveZero)
{
    struct Case
    {
        int32 word;
        bool startBypass;
        bool expected;
    };
    // Each case starts the flag opposite to its expected result, so a read that ignored the word
    // would fail. Words 2 and 1 turn the flag on; 0 and -1 turn it off.
    for (Case c :
         {Case{2, false, true}, Case{1, false, true}, Case{0, true, false}, Case{-1, true, false}})
    {
        ParamStore store(kParamStoreCount);
        store.bypass = c.startBypass;
        ByteStream bytes(fullStream(c.word, 0xDEADBEEFull)); // a non-zero header is ignored
        EXPECT_EQ(store.readState(bytes.stream()), kResultOk);
        EXPECT_EQ(store.bypass, c.expected) << "word " << c.word;
        // The stream's header is not copied into the store, which keeps 0. values[7] is the eighth
        // stored value, 0.1 * 8 = 0.8.
        EXPECT_EQ(store.header, 0u);
        EXPECT_DOUBLE_EQ(store.values[7], 0.8);
    }
}

TEST(ParamStore, ShortAndLongStreams)
{
    struct Case
    {
        size_t size;
        tresult result;
        int valuesRead;
        bool bypassRead;
    };
    // Sizes below 76 cut the stream off anywhere from inside the header to inside the bypass word,
    // and each one returns kResultFalse. At 100, bytes 76 to 99 are 0xAB padding.
    const Case cases[] = {
        {0, kResultFalse, 0, false},  {7, kResultFalse, 0, false},  {8, kResultFalse, 0, false},
        {20, kResultFalse, 0, false}, {44, kResultFalse, 0, false}, {72, kResultFalse, 0, false},
        {75, kResultFalse, 0, false}, {76, kResultOk, 8, true},     {100, kResultOk, 8, true},
    };
    // A stream that ends early is refused whole: the store keeps every value it had.
    for (const Case& c : cases)
    {
        auto full = fullStream(1);
        full.resize(c.size, 0xAB);
        ParamStore store(kParamStoreCount);
        fillStore(store, 9.0, false);
        ByteStream bytes(full);
        IBStream* stream = bytes.stream();
        EXPECT_EQ(store.readState(stream), c.result) << "size " << c.size;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(store.values[i], i < c.valuesRead ? 0.1 * (i + 1) : 9.0)
                << "size " << c.size << " index " << i;
        // The flag starts false, so true here means the bypass word 1 was read.
        EXPECT_EQ(store.bypass, c.bypassRead) << "size " << c.size;
        if (c.size == 100)
        {
            // Starting at -1 makes a failed tell() visible.
            int64 pos = -1;
            stream->tell(&pos);
            EXPECT_EQ(pos, 76); // nothing after the bypass word is read
        }
    }
}

TEST(ParamStore, NullStreams)
{
    ParamStore store(kParamStoreCount);
    fillStore(store, 0.25, true);
    // Neither call touches the store when it is given no stream.
    EXPECT_EQ(store.readState(nullptr), kResultFalse);
    EXPECT_EQ(store.writeState(nullptr), kResultFalse);
    EXPECT_EQ(store.values[3], 0.25);
    EXPECT_TRUE(store.bypass);
}

TEST(ParamStore, StreamSizeFollowsCount)
{
    for (int32 count : {0, 1, 3})
    {
        ParamStore store(count);
        MemoryStream stream;
        ASSERT_EQ(store.writeState(&stream), kResultOk);
        // The size is 8 header bytes, plus 8 per value, plus 4 for the bypass word: count 0 gives
        // 12, count 3 gives 36 and the default count of 8 gives 76.
        EXPECT_EQ(stream.getSize(), 12 + 8 * count);
    }
}
