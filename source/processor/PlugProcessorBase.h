#pragma once
// Reusable VST 3 processing component: buses, set-up, activation, the framework block graph
// (dry and wet paths, output mixer, optional mid/side and output gain, latency-compensated
// bypass), the per-block process path, latency and tail reports and the state stream.
// A product derives from it and adds its own blocks to the wet path in buildGraph.

#include "dsplib/Cable.h"
#include "dsplib/Crossfade.h"
#include "dsplib/DSPAlgo.h"
#include "dsplib/DSPFunction.h"
#include "source/processor/ParamStore.h"

#include "public.sdk/source/vst/vstaudioeffect.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace TOLVEK {
namespace DSPLib {
class Gain;
class MidSideStatic;
class Mixer;
} // namespace DSPLib
} // namespace TOLVEK

namespace Steinberg {
namespace Vst {

// Ids of the framework's blocks; a product uses small ids (0 and up) for its own.
enum FrameworkBlockIds : int32
{
    kTopGraphId = 1000000,
    kDryBypassDelayId = 1000010, // always passes through: Bypass takes the dry path's output
    kProcessChainId = 1000020,
    kParallelPathsId = 1000030,
    kDryPathId = 1000040,
    kDrySplitterId = 1000050,
    kDryDelayId = 1000060,
    kWetPathId = 1000070,
    kWetSplitterId = 1000080,
    kOutputMixerId = 1000090,
    kOutputGainId = 1000100,
    kMidSideId = 1000110,
};

// Threads: while active, process() on the audio thread owns paramStore and the graph's
// parameters. setState on a host thread reads into a host-side store and hands the result over
// through a three-slot exchange (lock-free, allocation-free); process() applies it at its start.
// getState answers from the values process() last published through atomics, or from a restored
// state not taken yet. Host-side calls (initialize, setupProcessing, setActive, setState,
// getState) are serialised by a mutex that process() never takes. While inactive, setState and
// getState use paramStore directly, and the changes of a parameter flush are held in atomics
// until a host-side call (or, after an activation that overtook the flush, process()) takes
// them into paramStore.
class PlugProcessorBase : public AudioEffect
{
public:
    // Output level below which the processor counts its output as silent (-120 dBFS).
    static constexpr double kSilenceThreshold = 1e-6;
    // Largest channel count of a bus the processor accepts.
    static constexpr int32 kMaxBusChannels = 2;
    // Sample rates setupProcessing accepts (Hz); others are refused.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    // Longest stretch the graph processes at once: working buffers and the graph are sized for
    // at most this many samples, and a longer host block is processed in pieces, so memory does
    // not grow with the host's maxSamplesPerBlock beyond it.
    static constexpr int32 kMaxGraphBlock = 4096;
    // Length of the input's fade-in after activation and after processing starts again.
    static constexpr int32 kFadeInMs = 300;

    PlugProcessorBase(const FUID& controllerClassId, int32 paramCount);
    ~PlugProcessorBase() override;

    //--- IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    //--- IComponent
    // setActive(true) before initialize (or after terminate) is refused with kNotInitialized
    // and changes nothing; while active it keeps the running graph.
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;

    //--- IConnectionPoint
    // A "TextMessage" is answered here, its text read bounded and terminated (kResultFalse for
    // one without attributes or text); any other message goes to the base.
    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;

    //--- IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    // Refuses, with kResultFalse and without any change, a sample rate outside kMinSampleRate to
    // kMaxSampleRate (or not a number), blocks without samples and a sample size
    // canProcessSampleSize rejects; kOutOfMemory (no change either) when measuring the set-up
    // ran out of memory.
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    // Latency and tail are plain values, readable from any thread: those of the running graph
    // while active, otherwise those a graph built for the current set-up has (0 before
    // initialize), which activation then gives. Reading them touches no graph.
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
    // While inactive nothing is processed: the outputs are zeroed, flagged silent, and the call
    // answers kResultFalse. Buffers that do not match the activation (sample size, channels)
    // are not processed either; their outputs are zeroed where the sample size tells their
    // width.
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    // Processing that starts again after a stop starts clean: every delay line, filter and
    // convolution of the graph cleared and the input faded in as after activation. A start
    // without a stop before it changes nothing. Neither allocates nor locks (a host may call it
    // on the audio thread).
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;

    //--- Hooks a product overrides
    virtual void buildGraph();
    virtual void destroyGraph();
    virtual int32 configureGraph();
    virtual void releaseGraph();
    virtual void processBlockDouble(double** inputs, double** outputs, int32 numChannels,
                                    int32 numSamples);
    virtual void processBlockFloat(float** inputs, float** outputs, int32 numChannels,
                                   int32 numSamples);
    virtual void reportParameter(uint32 id, IParameterChanges* outputChanges, double value);
    virtual void applyAllParameters();
    virtual void parameterChanged(uint32 id, IParameterChanges* outputChanges);
    virtual void onSilence();
    virtual int32 getExtraLatency();
    virtual bool hasOutputGain();
    virtual bool hasMidSide();
    // Samples beyond the latency during which a stopped input can still produce output above
    // kSilenceThreshold; computed once per activation, after the graph is prepared. The base
    // counts the graph's own report and the decay of the mid/side stage.
    virtual int32 computeTailSamples();
    // Called instead of running the graph while silent input is skipped: keeps free-running
    // state (modulators, oscillator phases) where processing the silence would have left it.
    virtual void advanceIdleTime(int32 numSamples);

    //--- Process path steps
    // The host's input buffers are only read: the anti-denormal offset and the fade-in go into
    // the processor's own copy, which is what the graph reads.
    void process64(double** inputs, double** outputs, int32 numChannels, int32 numSamples);
    void process32(float** inputs, float** outputs, int32 numChannels, int32 numSamples);
    // Scales the frames of the buffers by the fade-in gain while the fade-in runs, advancing it.
    void applyFadeIn(double** buffers, int32 numChannels, int32 numSamples);
    // 32-bit input channels into floatInput, and floatOutput back into 32-bit output channels.
    void copyInputsToDouble(float* const* inputs, int32 numInputs, int32 numSamples);
    void copyDoubleToOutputs(float* const* outputs, int32 numOutputs, int32 numSamples);
    void notifySilence();

    //--- Switching
    // The Bypass switch, from paramStore->bypass: over one crossfade of kBypassFadeMs between
    // the processed output and the input delayed by the latency, or at once (`immediate`, and
    // whenever no audio has passed since activation or a restart that a fade would lead from).
    // The processing chain keeps running while bypassed, so neither side of the fade starts
    // cold.
    void switchBypass(bool immediate);
    // Restarts the fade-in of the input from silence.
    void startFadeIn();

    //--- Graph parameter plumbing
    // By block id: a search of the whole graph, for blocks the processor keeps no pointer to.
    void setBlockParameter(int32 blockId, int32 paramIndex, int32 channel, double value);
    void setBlockParameter(int32 blockId, int32 paramIndex, double value);
    // Through the stages' own pointers (no search; nothing without such a stage).
    void setOutputGain(double gainDb);
    void setMidSideParameter(int32 paramIndex, double value);
    void setMixEqualPower(double mix);

    // The stored normalised value of a parameter as the graph may use it: within 0 to 1, and 0
    // for a value that is not a number. The store itself keeps what it was given.
    double normalizedValue(uint32 id) const;
    // The tail-sum bound of the mid/side stage: samples after which the summed magnitude of
    // its impulse responses stays below `threshold` (0 when there is no such stage).
    int32 midSideDecaySamples(double threshold);

    //--- Fields
    int32 numInputChannels = 0;
    int32 numOutputChannels = 0;
    double sampleRate = 44100.0;
    TOLVEK::DSPLib::Cable* inputCopy = nullptr;
    ParamStore* paramStore = nullptr;
    TOLVEK::DSPLib::DSPAlgo* wetPath = nullptr;
    TOLVEK::DSPLib::Cable* floatInput = nullptr;
    TOLVEK::DSPLib::Cable* floatOutput = nullptr;
    TOLVEK::DSPLib::DSPAlgo* topGraph = nullptr;
    TOLVEK::DSPLib::DSPAlgo* processChain = nullptr;
    // Framework blocks the processor works on by their own type, borrowed from the graph:
    // set where buildGraph creates them, null while there is no graph (or no such stage).
    TOLVEK::DSPLib::Mixer* outputMixer = nullptr;
    TOLVEK::DSPLib::MidSideStatic* midSideStage = nullptr;
    TOLVEK::DSPLib::Gain* outputGainStage = nullptr;
    // The dry path: its output is the input delayed by the latency, the bypassed output.
    TOLVEK::DSPLib::DSPFunction* dryPath = nullptr;
    // Bypass: the processed output (first) or the dry path's (second).
    TOLVEK::DSPLib::Crossfade bypassSwitch;
    double antiDenormal = 1e-15;
    bool silenceHandled = true;
    double fadeGain = 0.0;
    int32 fadeState = 0;
    int32 fadeTimeMs = kFadeInMs;
    double fadeIncrement = 0.0;
    // Audio has passed through the graph since activation or since setProcessing last cleared it.
    bool processingStarted = false;
    // setProcessing(false) came last: the next setProcessing(true) is a start after a stop.
    bool processingStopped = false;

    // Silence handling: the graph is skipped only after silentSamples reached silenceHold
    // (latency plus tail) and nothing changed for settleSamples.
    int32 tailSamples = 0;
    int64 silentSamples = 0;
    int64 samplesSinceChange = 0;
    int64 silenceHold = 0;
    int64 settleSamples = 0;

protected:
    // A restored state on its way to the audio thread.
    struct StateSlot
    {
        std::vector<double> values;
        bool bypass = false;
        uint64 generation = 0;
    };

    // Host side (under hostMutex): hands `hostStore` to the audio thread.
    void postState();
    // Reader side (audio thread, or a host thread while the processor is inactive): the
    // latest posted state not yet taken, or null.
    StateSlot* takeState();
    // Copies a taken state into paramStore. Returns its generation.
    uint64 applyStateSlot(const StateSlot& slot);
    // Audio thread: makes the store's values readable for getState.
    void publishParameters();
    // Host side: the values the audio thread published last, into hostStore.
    void readPublished();
    // Whether a posted state still waits for the audio thread.
    bool statePending() const;
    // A flush while inactive: holds the last value of each queue for the owner of paramStore.
    void holdChanges(IParameterChanges* changes);
    // The owner of paramStore (a host thread under hostMutex while inactive, the audio thread
    // while active): the held changes into paramStore. True when any was held.
    bool takeHeldChanges();

    // Host side, under hostMutex: takes the channel counts of the buses; false when they do not
    // fit the graph (one or two inputs, two outputs), as before initialize.
    bool takeBusChannels();
    // The latency of the graph while one is being built or runs (its latency plus
    // getExtraLatency()), otherwise the recorded latency of the set-up. Host side only.
    uint32 graphLatency();
    // The block size the graph and the working buffers are made for: the set-up's
    // maxSamplesPerBlock, at most kMaxGraphBlock.
    int32 graphBlockSize() const;
    // Host side, under hostMutex: builds, configures and prepares the graph for the current
    // set-up. May throw std::bad_alloc; the caller then drops what was made.
    void makeGraph();
    // Drops the working buffers and the graph (whatever part of them exists).
    void dropGraph();
    // Host side, under hostMutex, while no graph exists: builds a graph for the current set-up to
    // read its latency and tail, then drops it. True when the latency differs from the one
    // answered so far. A set-up measured before is not measured again. May throw std::bad_alloc
    // (nothing recorded then).
    bool measureSetupLatency();
    // Records the latency and tail of the current set-up, and the set-up they were measured for;
    // true when the latency changed.
    bool setSetupLatency(uint32 latency, uint32 tail);
    // Tells the controller that a host may have read another latency before (through the
    // connection point; the controller asks the host to read it again). Call without hostMutex:
    // a host may reactivate the processor from inside its answer.
    void notifyLatencyChanged();

    void freeWorkingBuffers();
    // inputCopy, the graph's input: the first numChannels input channels plus the anti-denormal
    // offset, faded in, with samples that are not finite set to 0.
    void fillGraphInput(double* const* inputs, int32 numChannels, int32 numSamples);
    // Advances the fade-in by numSamples frames without scaling anything.
    void advanceFadeIn(int32 numSamples);
    // One frame of the fade-in: the gain rises by fadeIncrement; past 1 the fade-in ends.
    void stepFadeIn();
    // Clears every block of the graph and fades the input in from silence; a switch under way
    // takes its target, there being nothing left to fade from.
    void restartGraph();
    // The bypass crossfade on the graph's outputs of one block (while the switch is not standing
    // at the processed output), advancing it.
    void applyBypassSwitch(double** outputs, int32 numSamples);
    // Runs the graph over numSamples (at most its block size) samples of the host's buffers: the
    // input read from inOffset, the output written from offset.
    void runGraphBlock(AudioBusBuffers& in, AudioBusBuffers& out, bool is32, int32 inOffset,
                       int32 offset, int32 numSamples);
    void zeroOutputs(AudioBusBuffers& out, bool is32, int32 fromChannel, int32 numSamples,
                     AudioBusBuffers* skipSameAs);
    // Answers a call that is not processed: every output channel of bus 0 zeroed and flagged
    // silent, for buffers of kSample32 or kSample64 (of another sample size the width is not
    // known, so nothing is written). Time does not pass.
    void answerUnprocessed(ProcessData& data);
    // Answers a block without running the graph: every output channel zeroed (but for those that
    // are the very buffers of in's channels) and flagged silent, time passing as in silence.
    void answerSilence(AudioBusBuffers& out, bool is32, int32 numSamples, AudioBusBuffers* in);
    // The input bus a call without one is answered with: numInputChannels channels of zeros,
    // flagged silent, graphBlockSize() samples long (made at activation).
    AudioBusBuffers* silentInputBus(bool is32);

    std::mutex hostMutex;                // host threads only: set-up, setState, getState, setActive
    std::atomic<uint32> setupLatency{0}; // latency of the set-up or the running graph
    std::atomic<uint32> setupTail{0};    // tail of the set-up or the running graph
    // What the last measurement was made for (rate, channel counts); a rate of 0 when none.
    double measuredRate = 0.0;
    int32 measuredInputs = 0;
    int32 measuredOutputs = 0;
    // Set once activation has made the graph, cleared before deactivation drops it: process()
    // runs only a graph marked ready, never one a set-up builds to measure itself.
    std::atomic<bool> graphReady{false};
    // maxSamplesPerBlock and symbolicSampleSize of the set-up the running graph was activated
    // with.
    int32 activeMaxSamples = 1;
    int32 activeSampleSize = kSample32;
    // Zeros answering a call without an input bus, and the bus made of them.
    std::unique_ptr<double[]> silentSamples64;
    std::unique_ptr<float[]> silentSamples32;
    double* silentChannels64[kMaxBusChannels] = {};
    float* silentChannels32[kMaxBusChannels] = {};
    AudioBusBuffers silentBus{};
    std::unique_ptr<ParamStore> hostStore; // host-side copy of the latest known state

    StateSlot stateSlots[3];
    std::atomic<uint32> stateShared{1}; // slot index, | kStateFresh while it holds an untaken state
    uint32 stateBack = 0;               // the host side's slot
    uint32 stateFront = 2;              // the reader's slot
    uint64 statePosted = 0;             // generation of the last posted state (host side)
    std::atomic<uint64> stateApplied{0}; // generation the audio thread has applied

    std::unique_ptr<std::atomic<double>[]> publishedValues;
    std::atomic<bool> publishedBypass{false};
    std::atomic<uint32> publishVersion{0}; // odd while the audio thread writes

    // Changes of flushes while inactive, by store index (the last entry for Bypass): the value,
    // and whether it waits to be taken; heldAny is set after each flush that held any.
    std::unique_ptr<std::atomic<double>[]> heldValues;
    std::unique_ptr<std::atomic<bool>[]> heldWaiting;
    std::atomic<bool> heldAny{false};
};

} // namespace Vst
} // namespace Steinberg
