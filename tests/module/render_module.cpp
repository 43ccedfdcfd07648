// module_render: runs the built module on a fixed input and writes what it puts out, so that two
// builds of the module (Linux and Windows) can be held against each other.
//
//     module_render <file> [<module>]   process the fixed sessions, write every output sample
//     module_render --compare <a> <b>   compare two such files; exit status 0 when they agree
//     module_render --wide <dir> [<module>]
//                                       a wider set, a file per session in <dir>: rates from 8 to
//                                       384 kHz, both sample sizes, stereo and mono, with and
//                                       without parameter changes and a gap of silence (to hold
//                                       two builds against each other: compare the files of the
//                                       same name)
//
// A file holds the output samples of every session, channel after channel within each block, as
// little-endian 64-bit floats (32-bit sessions widened). Two files agree when they have the same
// length and the same bits: the module computes what the platforms' C libraries round
// differently (FFTW's twiddle factors, dB gains, the smoothing poles) itself.
//
// On Windows the sessions run with the x87 unit set to 24-bit precision, the coarsest setting a
// host may leave its threads in: mingw-w64's pow and exp compute in that unit, so the module's
// output only agrees if its processing depends on none of them.

#include "tests/module/module_host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace orbisan::host;

namespace {

struct Session
{
    std::string name;
    double sampleRate;
    int32 sampleSize;
    SpeakerArrangement input;
    int32 maxBlock;
    int32 blocks;
    bool changes = true;                // the parameter changes of changesOfBlock, or none
    int32 silentFrom = 0, silentTo = 0; // blocks [silentFrom, silentTo) take silence
};

// Stereo and mono input, both sample sizes, rates that choose different impulse responses.
const Session kSessions[] = {
    {"48 kHz, 64-bit, stereo", 48000., kSample64, SpeakerArr::kStereo, 512, 200},
    {"44.1 kHz, 32-bit, stereo", 44100., kSample32, SpeakerArr::kStereo, 441, 160},
    {"96 kHz, 64-bit, mono in", 96000., kSample64, SpeakerArr::kMono, 1024, 120},
};

// Parameter changes of block b: every parameter moves, at the start of a block and inside one.
void changesOfBlock(int32 b, ParameterChanges& changes)
{
    changes.clear();
    if (b == 20)
        changes.add(kMixId, 0, 1.0);
    if (b == 40)
        changes.add(kDelayId, 100, 0.2);
    if (b == 60)
        changes.add(kShiftBypassId, 17, 1.0);
    if (b == 75)
        changes.add(kShiftBypassId, 0, 0.0);
    if (b == 90)
        changes.add(kBypassId, 0, 1.0);
    if (b == 100)
        changes.add(kBypassId, 3, 0.0);
    if (b == 110)
    {
        changes.add(kMixId, 0, 0.35);
        changes.add(kDelayId, 0, 0.9);
    }
}

// Block sizes: mostly full blocks, now and then a short or single-sample one.
int32 blockLength(int32 b, int32 maxBlock)
{
    if (b % 7 == 3)
        return 1;
    if (b % 5 == 4)
        return maxBlock / 3 + 1;
    return maxBlock;
}

bool render(const Session& s, IPluginFactory* factory, FUnknown* host, std::mt19937& noise,
            std::vector<double>& out)
{
    PluginInstance plugin;
    std::string failure = plugin.create(factory, host);
    if (failure.empty())
        failure = startProcessing(plugin, s.sampleRate, s.maxBlock, s.sampleSize, s.input);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s: %s\n", s.name.c_str(), failure.c_str());
        return false;
    }
    const int32 inputs = s.input == SpeakerArr::kMono ? 1 : 2;
    AudioBuffers buffers(inputs, 2, s.maxBlock, s.sampleSize == kSample64);
    ParameterChanges changes;
    for (int32 b = 0; b < s.blocks; ++b)
    {
        const int32 n = blockLength(b, s.maxBlock);
        // Uniform noise in [-0.5, 0.5), from the generator's integers only (no library maths).
        const bool silent = b >= s.silentFrom && b < s.silentTo;
        for (int32 c = 0; c < inputs; ++c)
            for (int32 i = 0; i < n; ++i)
                buffers.setInput(c, i, silent ? 0.0 : noise() / 4294967296.0 - 0.5);
        changes.clear();
        if (s.changes)
            changesOfBlock(b, changes);
        ProcessData data;
        data.processMode = kRealtime;
        buffers.attach(data, n);
        data.inputParameterChanges = &changes;
        if (plugin.processor->process(data) != kResultOk)
        {
            std::fprintf(stderr, "%s: process failed in block %d\n", s.name.c_str(), b);
            return false;
        }
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < n; ++i)
                out.push_back(buffers.output(c, i));
    }
    failure = stopProcessing(plugin);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s: %s\n", s.name.c_str(), failure.c_str());
        return false;
    }
    return true;
}

bool writeSamples(const std::string& path, const std::vector<double>& samples)
{
    std::ofstream file(path, std::ios::binary);
    for (double v : samples)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        unsigned char bytes[8];
        for (int k = 0; k < 8; ++k)
            bytes[k] = static_cast<unsigned char>(bits >> (8 * k));
        file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return static_cast<bool>(file);
}

bool readSamples(const std::string& path, std::vector<double>& samples)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::string data((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    if (data.size() % 8 != 0)
        return false;
    samples.resize(data.size() / 8);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= static_cast<uint64_t>(static_cast<unsigned char>(data[8 * i + k])) << (8 * k);
        std::memcpy(&samples[i], &bits, sizeof bits);
    }
    return true;
}

#if defined(_WIN32)
// Sets the calling thread's x87 unit to 24-bit precision (all exceptions masked, rounding to
// nearest). Loading the module resets it to Windows' default, so this comes after the load.
void setCoarsestX87Precision()
{
    const unsigned short control = 0x007f;
    __asm__ volatile("fldcw %0" : : "m"(control));
}
#endif

// Loads and enters `module` and hands its factory and a host context to `run`, whose answer is
// the answer (1 when the module cannot be loaded).
template <typename Run>
int withModule(const std::string& module, Run&& run)
{
    Module library(module);
    if (!library.loaded() || !library.enter())
    {
        std::fprintf(stderr, "cannot load or enter %s: %s\n", module.c_str(),
                     library.error().c_str());
        return 1;
    }
    HostContext host;
    auto factory = library.factory();
    return run(factory.get(), static_cast<FUnknown*>(host));
}

int renderToFile(const std::string& path, const std::string& module)
{
    return withModule(module, [&](IPluginFactory* factory, FUnknown* host) {
#if defined(_WIN32)
        setCoarsestX87Precision();
#endif
        std::mt19937 noise(20240615u);
        std::vector<double> out;
        for (const Session& s : kSessions)
            if (!render(s, factory, host, noise, out))
                return 1;
        if (!writeSamples(path, out))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%zu output samples of %s written to %s\n", out.size(), module.c_str(),
                    path.c_str());
        return 0;
    });
}

int renderWide(const std::string& folder, const std::string& module)
{
    return withModule(module, [&](IPluginFactory* factory, FUnknown* host) {
        int32 count = 0;
        for (double rate :
             {8000., 22050., 44100., 48000., 88200., 96000., 176400., 192000., 384000.})
            for (int32 size : {kSample32, kSample64})
                for (SpeakerArrangement input : {SpeakerArr::kStereo, SpeakerArr::kMono})
                    for (bool changes : {false, true})
                    {
                        const std::string name = std::to_string(static_cast<int>(rate)) + "-" +
                                                 (size == kSample64 ? "64" : "32") + "-" +
                                                 (input == SpeakerArr::kMono ? "mono" : "stereo") +
                                                 (changes ? "-changes" : "-steady");
                        // Noise of its own for each session, so that each file stands alone.
                        std::mt19937 noise(20240615u);
                        std::vector<double> out;
                        // With the changes, a gap of silence long enough for the processing
                        // to be skipped (at the lower rates) before the noise comes back.
                        const int32 gap = changes ? 120 : 0, gapEnd = changes ? 190 : 0;
                        const Session s{name, rate, size, input, 512, 200, changes, gap, gapEnd};
                        if (!render(s, factory, host, noise, out) ||
                            !writeSamples(folder + "/" + name + ".f64", out))
                            return 1;
                        ++count;
                    }
        std::printf("%d sessions of %s written to %s\n", count, module.c_str(), folder.c_str());
        return 0;
    });
}

int compareFiles(const std::string& pathA, const std::string& pathB)
{
    std::vector<double> a, b;
    if (!readSamples(pathA, a) || !readSamples(pathB, b))
    {
        std::fprintf(stderr, "cannot read %s or %s\n", pathA.c_str(), pathB.c_str());
        return 2;
    }
    if (a.size() != b.size() || a.empty())
    {
        std::fprintf(stderr, "different lengths: %zu and %zu samples\n", a.size(), b.size());
        return 1;
    }
    double peak = 0., largest = 0.;
    size_t differing = 0;
    bool finite = true;
    for (size_t i = 0; i < a.size(); ++i)
    {
        finite = finite && std::isfinite(a[i]) && std::isfinite(b[i]);
        peak = std::max(peak, std::fabs(a[i]));
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
        {
            ++differing;
            largest = std::max(largest, std::fabs(a[i] - b[i]));
        }
    }
    if (!finite)
    {
        std::fprintf(stderr, "not every sample is finite\n");
        return 1;
    }
    if (differing == 0)
    {
        std::printf("%zu samples, bit-identical (peak %.17g)\n", a.size(), peak);
        return 0;
    }
    std::printf("%zu samples, %zu differ, by at most %.3g (%.3g of the peak %.17g): not "
                "bit-identical\n",
                a.size(), differing, largest, largest / peak, peak);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--compare")
        return compareFiles(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--wide")
        return renderWide(argv[2], argc == 4 ? argv[3] : modulePath());
    if (argc == 2 || argc == 3)
        return renderToFile(argv[1], argc == 3 ? argv[2] : modulePath());
    std::fprintf(stderr,
                 "usage: %s <file> [<module>] | --compare <a> <b> | --wide <dir> [<module>]\n",
                 argv[0]);
    return 2;
}
