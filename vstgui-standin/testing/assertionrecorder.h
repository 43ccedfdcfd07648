#pragma once
// Test helper: records every assertion of the editor layer while it lives (one at a time).

#include <string>
#include <vector>

namespace VSTGUI {
namespace Testing {

class AssertionRecorder
{
public:
    struct Report
    {
        std::string file;
        std::string line;
        bool hasMessage;
        std::string message;
    };

    AssertionRecorder();
    ~AssertionRecorder();
    AssertionRecorder(const AssertionRecorder&) = delete;
    AssertionRecorder& operator=(const AssertionRecorder&) = delete;

    const std::vector<Report>& reports() const { return recorded; }
    void clear() { recorded.clear(); }

private:
    static void record(const char* file, const char* line, const char* desc);
    std::vector<Report> recorded;
};

} // namespace Testing
} // namespace VSTGUI
