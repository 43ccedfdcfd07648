#pragma once
// Reads the JSON text of a UI description into a tree of nodes, keeping every member in file
// order, repeated keys included. Every leaf must be a string: a number, a boolean or null
// anywhere fails the whole text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VSTGUI {
namespace Detail {

struct UIJsonNode
{
    std::string name;                                        // the member's key ("" in an array)
    std::vector<std::pair<std::string, std::string>> values; // string members, in order
    std::vector<UIJsonNode> children;                        // object and array members, in order
    bool isArray = false;

    // The first child of that name, or null.
    const UIJsonNode* child(const std::string& childName) const;
};

// Fills root with the text's top object; on failure answers false with a message saying what
// and where (line and column).
bool readUIJson(std::string_view text, UIJsonNode& root, std::string& error);

} // namespace Detail
} // namespace VSTGUI
