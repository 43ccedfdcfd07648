/*
 * Parses UI description JSON with rapidjson's event reader into a UIJsonNode tree. Handler keeps a
 * stack of the open nodes: each object or array opened becomes a child of the top node, each
 * string goes into its values, and anything else stops the parse with Handler's message.
 * readUIJson prefixes any failure with line and column and leaves the root empty.
 */
#include "vstgui/uidescription/detail/uijsonreader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace VSTGUI {
namespace Detail {
namespace {

// Nesting deeper than this is refused (a real description needs a handful of levels).
constexpr size_t kMaxDepth = 256;

// Each callback returns false to stop the parse, after fail has stored the reason.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler>
{
public:
    explicit Handler(UIJsonNode& tree) : root(tree) {}

    bool Null() { return notAString("null"); }
    bool Bool(bool) { return notAString("a boolean"); }
    bool Int(int) { return notAString("a number"); }
    bool Uint(unsigned) { return notAString("a number"); }
    bool Int64(int64_t) { return notAString("a number"); }
    bool Uint64(uint64_t) { return notAString("a number"); }
    bool Double(double) { return notAString("a number"); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return notAString("a number"); }

    bool String(const char* str, rapidjson::SizeType length, bool)
    {
        if (stack.empty())
            return fail("the text is a string, not an object");
        stack.back()->values.emplace_back(takeKey(), std::string(str, length));
        return true;
    }
    bool Key(const char* str, rapidjson::SizeType length, bool)
    {
        key.assign(str, length);
        return true;
    }
    bool StartObject() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(true); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    const std::string& getError() const { return error; }

private:
    std::string takeKey()
    {
        // Array elements get an empty name; the key is cleared in both cases so a later value
        // cannot reuse it.
        std::string k = stack.back()->isArray ? std::string() : std::move(key);
        key.clear();
        return k;
    }
    bool open(bool isArray)
    {
        // Counts the root too: 256 nested levels are accepted, the 257th is refused.
        if (stack.size() >= kMaxDepth)
            return fail("the text is nested too deeply");
        if (stack.empty())
        {
            if (isArray)
                return fail("the text is an array, not an object");
            stack.push_back(&root);
            return true;
        }
        UIJsonNode node;
        node.name = takeKey();
        node.isArray = isArray;
        stack.back()->children.push_back(std::move(node));
        // The address is taken after push_back, which may reallocate the children vector.
        stack.push_back(&stack.back()->children.back());
        return true;
    }
    bool close()
    {
        stack.pop_back();
        return true;
    }
    bool notAString(const char* what)
    {
        // Only a member of an object is named: {"a": 1} gives `the value of "a" is a number, but
        // every value must be a string`.
        const std::string name = stack.empty() || stack.back()->isArray ? std::string() : key;
        return fail("the value " + (name.empty() ? std::string() : "of \"" + name + "\" ") + "is " +
                    what + ", but every value must be a string");
    }
    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }

    UIJsonNode& root;
    // Pointers into the tree: a node's children vector only grows while that node is on top of
    // the stack, and a finished child is never touched again.
    std::vector<UIJsonNode*> stack;
    std::string key;
    std::string error;
};

void lineAndColumn(std::string_view text, size_t offset, size_t& line, size_t& column)
{
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
            ++column;
    }
}

} // namespace

const UIJsonNode* UIJsonNode::child(const std::string& childName) const
{
    for (const auto& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

bool readUIJson(std::string_view text, UIJsonNode& root, std::string& error)
{
    // Cleared first so nothing from an earlier tree survives.
    root = UIJsonNode();
    Handler handler(root);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // Iterative parsing keeps rapidjson from recursing per nesting level, and invalid UTF-8 fails
    // the parse.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (!result.IsError())
        return true;
    size_t line, column;
    lineAndColumn(text, result.Offset(), line, column);
    // Termination means a Handler callback returned false, so its own message applies.
    const std::string what = result.Code() == rapidjson::kParseErrorTermination
                                 ? handler.getError()
                                 : std::string(rapidjson::GetParseError_En(result.Code()));
    error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
    root = UIJsonNode();
    return false;
}

} // namespace Detail
} // namespace VSTGUI
