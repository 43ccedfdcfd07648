/*
 * Points the editor layer's assertion handler at a static record function that appends to
 * whichever recorder was constructed last.
 */
#include "testing/assertionrecorder.h"

#include "vstgui/lib/vstguidebug.h"

namespace VSTGUI {
namespace Testing {
namespace {
AssertionRecorder* current = nullptr;
} // namespace

AssertionRecorder::AssertionRecorder()
{
    current = this;
    setAssertionHandler(&AssertionRecorder::record);
}

AssertionRecorder::~AssertionRecorder()
{
    setAssertionHandler(nullptr);
    current = nullptr;
}

void AssertionRecorder::record(const char* file, const char* line, const char* desc)
{
    // A null file or line becomes an empty string. hasMessage separates a null description from an
    // empty one.
    if (current)
        current->recorded.push_back(
            {file ? file : "", line ? line : "", desc != nullptr, desc ? desc : ""});
}

} // namespace Testing
} // namespace VSTGUI
