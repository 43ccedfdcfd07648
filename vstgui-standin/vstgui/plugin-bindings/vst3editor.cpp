#include "vstgui/plugin-bindings/vst3editor.h"

#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/platform/linux/x11frame.h"
#include "vstgui/lib/platform/linux/x11runloop.h"
#include "vstgui/lib/vstguiinit.h"

#include "base/source/fstring.h"
#include "base/source/updatehandler.h"
#include "public.sdk/source/main/moduleinit.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

using namespace Steinberg;
using Steinberg::Vst::EditController;
using Steinberg::Vst::Parameter;
using Steinberg::Vst::ParameterInfo;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

namespace {

// The module's start-up tells the editor layer the module handle and where the bundle keeps
// its resources (the UI description and its bitmaps); the last exit gives the hosts back what
// closed editors left registered with them and forgets the handle.
const ModuleInitializer initEditorLayer([] {
    VSTGUI::init(getPlatformModuleHandle());
    setResourcePath(getModuleResourcesPath());
});
const ModuleTerminator exitEditorLayer([] {
    X11::RunLoop::unregisterDeferred();
    VSTGUI::exit();
});

VST3Editor::WindowFactory& windowFactory()
{
    static VST3Editor::WindowFactory factory;
    return factory;
}

// IPlugView's modifier keys (the SDK's KeyModifier).
enum HostKeyModifier : int16
{
    kHostShift = 1 << 0,
    kHostAlternate = 1 << 1,
    kHostCommand = 1 << 2, // Ctrl on Windows and Linux
    kHostControl = 1 << 3, // the Control key on macOS
};

VstKeyCode keyCodeFromHost(char16 key, int16 keyCode, int16 modifiers)
{
    VstKeyCode code;
    code.character = key;
    code.virt = static_cast<unsigned char>(keyCode);
    if (modifiers & kHostShift)
        code.modifier |= MODIFIER_SHIFT;
    if (modifiers & kHostAlternate)
        code.modifier |= MODIFIER_ALTERNATE;
    if (modifiers & kHostCommand)
        code.modifier |= MODIFIER_CONTROL;
    if (modifiers & kHostControl)
        code.modifier |= MODIFIER_COMMAND;
    return code;
}

} // namespace

//------------------------------------------------------------------------------------------------
// One parameter and the controls bound to it. A dependent of the parameter: the SDK's update
// handler calls update whenever the parameter's value changes.
class VST3Editor::ParameterBinding : public FObject
{
public:
    ParameterBinding(EditController* editController, Parameter* boundParameter)
        : controller(editController), parameter(boundParameter)
    {
        parameter->addDependent(this);
    }
    ~ParameterBinding() override
    {
        parameter->removeDependent(this);
        for (CControl* control : controls)
            showValueText(control, false);
    }

    ParamID id() const { return parameter->getInfo().id; }
    bool empty() const { return controls.empty(); }
    bool holds(CControl* control) const
    {
        return std::find(controls.begin(), controls.end(), control) != controls.end();
    }

    void add(CControl* control)
    {
        if (holds(control))
            return;
        controls.push_back(control);
        showValueText(control, true);
        updateControl(control);
    }
    void remove(CControl* control)
    {
        if (!holds(control))
            return;
        controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
        showValueText(control, false);
    }

    void PLUGIN_API update(FUnknown*, int32 message) override
    {
        if (message != IDependent::kChanged)
            return;
        for (CControl* control : std::vector<CControl*>(controls))
            updateControl(control);
    }

    // The editor lets go of the binding: nothing more reaches the host through it (a call of
    // the host's that closed the editor may still hold it).
    void detach() { detached = true; }

    void beginEdit() { controller->beginEdit(id()); }
    void endEdit() { controller->endEdit(id()); }
    void performEdit(CControl* control)
    {
        const ParamValue normalized = hasSteps() ? parameter->toNormalized(control->getValue())
                                                 : control->getValueNormalized();
        controller->setParamNormalized(id(), normalized);
        if (!detached)
            controller->performEdit(id(), controller->getParamNormalized(id()));
    }

private:
    bool hasSteps() const { return parameter->getInfo().stepCount > 0; }

    void updateControl(CControl* control)
    {
        const ParameterInfo& info = parameter->getInfo();
        control->setMouseEnabled((info.flags & ParameterInfo::kIsReadOnly) == 0);
        const float before = control->getValue();
        if (hasSteps())
        {
            control->setMin(static_cast<float>(parameter->toPlain(0.)));
            control->setMax(static_cast<float>(parameter->toPlain(1.)));
            control->setDefaultValue(
                static_cast<float>(parameter->toPlain(info.defaultNormalizedValue)));
            control->setValue(static_cast<float>(parameter->toPlain(parameter->getNormalized())));
        }
        else
        {
            control->setMin(0.f);
            control->setMax(1.f);
            control->setDefaultValue(static_cast<float>(info.defaultNormalizedValue));
            control->setValueNormalized(static_cast<float>(parameter->getNormalized()));
        }
        if (control->getValue() != before || dynamic_cast<CParamDisplay*>(control))
            control->invalid();
    }

    // A value display shows the parameter's value text while it is bound (a text label shows
    // its own text).
    void showValueText(CControl* control, bool on)
    {
        auto* display = dynamic_cast<CParamDisplay*>(control);
        if (!display || dynamic_cast<CTextLabel*>(control))
            return;
        if (on)
            display->setValueToStringFunction2(
                [this](float value, std::string& result, CParamDisplay*) {
                    return valueText(value, result);
                });
        else
            display->setValueToStringFunction2(CParamDisplay::ValueToStringFunction2{});
    }

    // The parameter's value text for a control value.
    bool valueText(float value, std::string& result) const
    {
        const ParamValue normalized = hasSteps() ? parameter->toNormalized(value) : value;
        Vst::String128 text{};
        if (controller->getParamStringByValue(id(), normalized, text) != kResultTrue)
            return false;
        String converted(text);
        converted.toMultiByte(kCP_Utf8);
        result = converted.text8();
        return true;
    }

    EditController* controller;
    IPtr<Parameter> parameter;
    std::vector<CControl*> controls;
    bool detached = false;
};

namespace {

// Holds an editor across a call into the host, which may release the view inside; nothing
// while the editor is being destroyed (its count is 0 then).
IPtr<VST3Editor> keepAlive(VST3Editor* editor)
{
    return editor->getRefCount() > 0 ? IPtr<VST3Editor>(editor) : IPtr<VST3Editor>();
}

} // namespace

//------------------------------------------------------------------------------------------------
VST3Editor::VST3Editor(EditController* editController, UTF8StringPtr viewTemplate,
                       UTF8StringPtr uidescFile)
    : EditorView(editController), templateName(viewTemplate ? viewTemplate : ""),
      description(makeOwned<UIDescription>(CResourceDescription(uidescFile ? uidescFile : ""))),
      delegate(dynamic_cast<VST3EditorDelegate*>(editController))
{
    // Parameters tell their dependents (the bindings) of changes through the update handler.
    UpdateHandler::instance();
    if (description->parse())
    {
        CPoint size;
        const UIAttributes* attributes = description->getTemplateAttributes(viewTemplate);
        if (attributes && attributes->getPointAttribute("size", size) && size.x > 0 && size.y > 0)
            rect = ViewRect(0, 0, static_cast<int32>(size.x), static_cast<int32>(size.y));
    }
}

VST3Editor::~VST3Editor()
{
    close();
}

void VST3Editor::releaseHostHandlers()
{
    X11::RunLoop::unregisterDeferredBeforeReturn();
}

void VST3Editor::setWindowFactory(WindowFactory factory)
{
    windowFactory() = std::move(factory);
}

tresult PLUGIN_API VST3Editor::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                         : kResultFalse;
}

tresult VST3Editor::fail(std::string reason)
{
    error = std::move(reason);
    return kResultFalse;
}

tresult PLUGIN_API VST3Editor::attached(void* parent, FIDString type)
{
    if (isPlatformTypeSupported(type) != kResultTrue)
        return fail(std::string("unsupported platform type \"") + (type ? type : "") + "\"");
    // Called again from inside a call of ours into the host while the editor opens (the run
    // loop's registrations) or closes (the endEdit of an open edit): the window of the first
    // call is still in use.
    if (busy != Busy::No)
        return fail(busy == Busy::Opening ? "the editor is being attached"
                                          : "the editor is being removed");
    if (frame)
        return fail("the editor is attached already");
    if (!parent)
        return fail("no parent window");
    if (!description->isParsed())
        return fail(description->getDiagnostics().empty() ? "the UI description cannot be read"
                                                          : description->getDiagnostics().back());
    if (rect.getWidth() <= 0 || rect.getHeight() <= 0)
        return fail("the template \"" + templateName + "\" has no size");

    auto self = keepAlive(this);
    BusyScope scope(busy, Busy::Opening);
    auto* newFrame = new CFrame(CRect(0, 0, rect.getWidth(), rect.getHeight()), this);
    std::string reason;
    FUnknown* hostContext = controller ? controller->getHostContext() : nullptr;
    auto newWindow = windowFactory()
                         ? windowFactory()(*newFrame, parent, plugFrame, hostContext, reason)
                         : X11::Frame::open(*newFrame, parent, plugFrame, hostContext, reason);
    if (!newWindow)
    {
        newFrame->forget();
        return fail(reason);
    }

    frame = newFrame;
    frame->setViewAddedRemovedObserver(this);
    CView* view = description->createView(templateName.c_str(), this);
    if (!view)
    {
        close();
        newWindow.reset();
        return fail("the UI description has no template \"" + templateName + "\"");
    }
    frame->addView(view);
    window = std::move(newWindow);
    frame->open(window.get());
    error.clear();

    EditorView::attached(parent, type);
    if (delegate)
        delegate->didOpen(this);
    return kResultOk;
}

tresult PLUGIN_API VST3Editor::removed()
{
    if (!frame || busy != Busy::No)
        return kResultFalse;
    auto self = keepAlive(this);
    if (delegate)
        delegate->willClose(this);
    close();
    return EditorView::removed();
}

void VST3Editor::close()
{
    if (busy == Busy::Closing)
        return; // the close under way finishes
    BusyScope scope(busy, Busy::Closing);
    // The window stays until the frame is done with it: views that leave still invalidate.
    std::unique_ptr<IPlatformFrame> closingWindow = std::move(window);
    if (frame)
    {
        // Removes every view: a control with an open edit ends it while it is still bound, so
        // the host sees an endEdit for every beginEdit; then onViewRemoved unbinds it (no
        // parameter change reaches a view that is going), cuts it off from its listener and
        // deletes the sub-controller a view carries. Lets go of the window's timers.
        CFrame* closing = frame;
        frame = nullptr;
        closing->close();
    }
    for (auto& entry : bindings)
        entry.second->detach();
    bindings.clear();
    closingWindow.reset(); // closes the window and unregisters its handlers
}

tresult PLUGIN_API VST3Editor::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    VstKeyCode code = keyCodeFromHost(key, keyCode, modifiers);
    auto self = keepAlive(this);
    return frame && frame->platformOnKeyDown(code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    VstKeyCode code = keyCodeFromHost(key, keyCode, modifiers);
    auto self = keepAlive(this);
    return frame && frame->platformOnKeyUp(code) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onWheel(float distance)
{
    if (!frame)
        return kResultFalse;
    auto self = keepAlive(this);
    return frame->platformOnMouseWheel(frame->getCurrentMouseLocation(), kMouseWheelAxisY, distance,
                                       frame->getCurrentMouseButtons())
               ? kResultTrue
               : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    return newSize->getWidth() == rect.getWidth() && newSize->getHeight() == rect.getHeight()
               ? kResultTrue
               : kResultFalse;
}

tresult PLUGIN_API VST3Editor::onFocus(TBool)
{
    return kResultOk;
}

tresult PLUGIN_API VST3Editor::canResize()
{
    return kResultFalse;
}

tresult PLUGIN_API VST3Editor::checkSizeConstraint(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    newSize->right = newSize->left + rect.getWidth();
    newSize->bottom = newSize->top + rect.getHeight();
    return kResultTrue;
}

int32_t VST3Editor::getKnobMode() const
{
    return EditController::getHostKnobMode();
}

//--- bindings -----------------------------------------------------------------------------------
VST3Editor::ParameterBinding* VST3Editor::bindingOf(CControl* control) const
{
    auto it = bindings.find(static_cast<ParamID>(control->getTag()));
    return it != bindings.end() && it->second->holds(control) ? it->second.get() : nullptr;
}

void VST3Editor::bind(CControl* control)
{
    if (!controller || control->getListener() != this || control->getTag() == -1)
        return;
    const auto id = static_cast<ParamID>(control->getTag());
    auto it = bindings.find(id);
    if (it == bindings.end())
    {
        Parameter* parameter = controller->getParameterObject(id);
        if (!parameter)
            return;
        it = bindings.emplace(id, Steinberg::owned(new ParameterBinding(controller, parameter)))
                 .first;
    }
    it->second->add(control);
}

void VST3Editor::unbind(CControl* control)
{
    for (auto it = bindings.begin(); it != bindings.end();)
    {
        it->second->remove(control);
        it = it->second->empty() ? bindings.erase(it) : std::next(it);
    }
}

template <typename Call>
void VST3Editor::callHost(CControl* control, Call call)
{
    if (IPtr<ParameterBinding> binding = bindingOf(control))
    {
        auto self = keepAlive(this);
        call(*binding);
    }
}

void VST3Editor::valueChanged(CControl* control)
{
    if (control->isEditing())
        callHost(control, [control](ParameterBinding& binding) { binding.performEdit(control); });
}

void VST3Editor::controlBeginEdit(CControl* control)
{
    callHost(control, [](ParameterBinding& binding) { binding.beginEdit(); });
}

void VST3Editor::controlEndEdit(CControl* control)
{
    callHost(control, [](ParameterBinding& binding) { binding.endEdit(); });
}

void VST3Editor::controlTagWillChange(CControl* control)
{
    unbind(control);
}

void VST3Editor::controlTagDidChange(CControl* control)
{
    bind(control);
}

//--- building the views -------------------------------------------------------------------------
CView* VST3Editor::createView(const UIAttributes& attributes, const IUIDescription* desc)
{
    const std::string* name = attributes.getAttributeValue(IUIDescription::kCustomViewName);
    if (!delegate || !name)
        return nullptr;
    return delegate->createCustomView(name->c_str(), attributes, desc, this);
}

CView* VST3Editor::verifyView(CView* view, const UIAttributes& attributes,
                              const IUIDescription* desc)
{
    if (auto* control = dynamic_cast<CControl*>(view))
        bind(control);
    return delegate ? delegate->verifyView(view, attributes, desc, this) : view;
}

IController* VST3Editor::createSubController(UTF8StringPtr name, const IUIDescription* desc)
{
    return delegate ? delegate->createSubController(name, desc, this) : nullptr;
}

void VST3Editor::onViewAdded(CFrame*, CView*) {}

void VST3Editor::onViewRemoved(CFrame*, CView* view)
{
    if (auto* control = dynamic_cast<CControl*>(view))
    {
        unbind(control);
        // A control that leaves with the closing editor may outlive it (a call of the host's
        // that closed the editor holds it): it tells nobody of anything any more, since its
        // listener (this editor, or a sub-controller deleted below) may be gone by then.
        if (busy == Busy::Closing)
            control->setListener(nullptr);
    }
    deleteViewController(view);
}

} // namespace VSTGUI
