#pragma once
// A set of per-channel sample buffers of one precision, zeroed when created.

#include "dsplib/RowArrays.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/ftypes.h"

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

class Cable : public Steinberg::FObject
{
public:
    // sampleSize 0: 32-bit float buffers; any other value: 64-bit double buffers (stored as 1).
    Cable(int32 numChannels, int32 numSamples, int32 sampleSize);
    ~Cable() override;

    OBJ_METHODS(Cable, FObject)

    // Channel pointer array (double** for a 64-bit Cable, float** for a 32-bit one);
    // null when there are no channels or after freeBuffers.
    void* getBuffers() const;
    double** getDoubleBuffers() const { return doubleBuffers; }
    float** getFloatBuffers() const { return floatBuffers; }

    void clear();
    void allocateBuffers();
    void freeBuffers();

    // The channel pointer arrays of the two precisions (only that of the Cable's own precision
    // is ever set), pointing into the storage below.
    float** floatBuffers;
    double** doubleBuffers;
    int32 numChannels;
    int32 numSamples;
    int32 sampleSize;
    int32 bytesPerChannel; // the bytes clear zeroes per channel

private:
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    RowArrays<float> floatStorage;
    RowArrays<double> doubleStorage;
};

} // namespace DSPLib
} // namespace TOLVEK
