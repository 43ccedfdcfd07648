#pragma once
// What a host's component handler is told of parameter edits, in order: for tests of editors.

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orbisan::test {

class EditRecorder
{
public:
    enum class Kind
    {
        Begin,
        Perform,
        End,
    };
    struct Edit
    {
        Kind kind;
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value; // performEdit only
    };

    void begin(Steinberg::Vst::ParamID id) { edits.push_back({Kind::Begin, id, 0.}); }
    void perform(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        edits.push_back({Kind::Perform, id, value});
    }
    void end(Steinberg::Vst::ParamID id) { edits.push_back({Kind::End, id, 0.}); }
    void clear() { edits.clear(); }

    // How many edits of that kind came for the parameter.
    size_t count(Kind kind, Steinberg::Vst::ParamID id) const
    {
        return static_cast<size_t>(std::count_if(edits.begin(), edits.end(), [&](const Edit& e) {
            return e.kind == kind && e.id == id;
        }));
    }
    // The values performEdit gave the parameter, in order.
    std::vector<Steinberg::Vst::ParamValue> performed(Steinberg::Vst::ParamID id) const
    {
        std::vector<Steinberg::Vst::ParamValue> values;
        for (const auto& e : edits)
            if (e.kind == Kind::Perform && e.id == id)
                values.push_back(e.value);
        return values;
    }
    // The edits as text: "begin 0", "perform 0 0.5", "end 0" (values with up to 4 decimals).
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (const auto& e : edits)
        {
            const std::string id = std::to_string(e.id);
            if (e.kind == Kind::Begin)
                lines.push_back("begin " + id);
            else if (e.kind == Kind::End)
                lines.push_back("end " + id);
            else
            {
                char value[32];
                std::snprintf(value, sizeof value, "%.4g", e.value);
                lines.push_back("perform " + id + " " + value);
            }
        }
        return lines;
    }

    std::vector<Edit> edits;
};

// A component handler that records the edits and answers everything else with kResultOk.
// onBeginEdit, onPerformEdit and onEndEdit, when set, run inside those calls after the recording
// (as a host reacts right away, closing the editor for instance).
class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler, public EditRecorder
{
public:
    using Hook = std::function<void(Steinberg::Vst::ParamID id)>;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override
    {
        begin(id);
        return react(onBeginEdit, id);
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override
    {
        perform(id, value);
        return react(onPerformEdit, id);
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override
    {
        end(id);
        return react(onEndEdit, id);
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(queried, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(queried, Steinberg::Vst::IComponentHandler::iid))
        {
            *obj = static_cast<Steinberg::Vst::IComponentHandler*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack: no reference counting.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Hook onBeginEdit;
    Hook onPerformEdit;
    Hook onEndEdit;

private:
    static Steinberg::tresult react(const Hook& hook, Steinberg::Vst::ParamID id)
    {
        if (hook)
            hook(id);
        return Steinberg::kResultOk;
    }
};

} // namespace orbisan::test
