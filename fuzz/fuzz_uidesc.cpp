// The UI description reader: any text either reads, and then every template builds its views
// (an unknown class, template or bitmap is noted, never fatal), or is refused with at least one
// diagnostic saying why. Nothing crashes, leaks or reads out of bounds; the slider's creator is
// linked in, so "CSlider" attributes are read too. The views are built for a controller that
// makes a sub-controller for every name asked, so that every "sub-controller" is taken: each
// one made is deleted with its view, or at once when it gets none.
#include "fuzz/FuzzSupport.h"

#include "vstgui/lib/cview.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uidescription.h"

#include <list>
#include <string>

using namespace VSTGUI;

namespace {

class FuzzController : public IController
{
public:
    explicit FuzzController(int& liveCount) : live(liveCount) { ++live; }
    ~FuzzController() override { --live; }
    void valueChanged(CControl*) override {}
    IController* createSubController(UTF8StringPtr, const IUIDescription*) override
    {
        return new FuzzController(live);
    }

private:
    int& live;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No file of this name exists: every byte comes from the input.
    auto description = makeOwned<UIDescription>(CResourceDescription("fuzz-input.uidesc"));
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!description->parseText(text))
    {
        FUZZ_CHECK(!description->getDiagnostics().empty());
        FUZZ_CHECK(description->createView("view", nullptr) == nullptr);
        return 0;
    }
    int live = 0;
    FuzzController controller(live);
    std::list<const std::string*> names;
    description->collectTemplateViewNames(names);
    for (const std::string* name : names)
    {
        if (CView* view = description->createView(name->c_str(), &controller))
            view->forget();
        FUZZ_CHECK(live == 1); // every sub-controller went with its view
    }
    return 0;
}
