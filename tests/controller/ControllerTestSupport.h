#pragma once
// Helpers the controller tests share.

#include "public.sdk/source/common/memorystream.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbisan {
namespace test {

// Text of a zero-terminated parameter string (ASCII only).
inline std::string text(const Steinberg::Vst::TChar* s)
{
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

// The processor's state stream: uint64 header, eight float64 values, int32 bypass, little-endian.
inline std::vector<uint8_t> stateBytes(const std::vector<double>& values, int32_t bypass)
{
    std::vector<uint8_t> bytes(8, 0);
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n); // the test machine is little-endian
    };
    for (int i = 0; i < 8; ++i)
    {
        const double v = i < static_cast<int>(values.size()) ? values[i] : 0.0;
        put(&v, sizeof v);
    }
    put(&bypass, sizeof bypass);
    return bytes;
}

// A stream holding the bytes, read from its start.
inline Steinberg::IPtr<Steinberg::MemoryStream> streamOf(const std::vector<uint8_t>& bytes)
{
    auto stream = Steinberg::owned(new Steinberg::MemoryStream());
    Steinberg::int32 written = 0;
    if (!bytes.empty())
        stream->write(const_cast<uint8_t*>(bytes.data()),
                      static_cast<Steinberg::int32>(bytes.size()), &written);
    stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

// The smallest host context: an object that answers FUnknown only.
class HostContext : public Steinberg::FUnknown
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(queried, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

} // namespace test
} // namespace orbisan
