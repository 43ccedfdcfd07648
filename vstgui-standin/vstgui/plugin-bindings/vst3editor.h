#pragma once
// VST3Editor: a UI description's template shown as an edit controller's editor (an IPlugView),
// its controls tied to the controller's parameters.
//
// Life cycle, as hosts drive it:
// - Construction (the controller's createView) reads the UI description at once, so that
//   getSize answers before attached: the view's size is the template's "size". Nothing of the
//   window system, the fonts or the drawing is touched before attached (hosts create views only
//   to learn whether there is an editor).
// - attached (parent, kPlatformTypeX11EmbedWindowID) opens the window in the host's window,
//   builds the frame and the template's views, and shows them. It answers kResultFalse,
//   changing nothing, for another platform type, when already attached, when the description
//   could not be read or has no such template, and when the window cannot be opened (on X11:
//   no run loop from the plug frame or the controller's host context, no X server); getError
//   then tells why.
// - removed removes every view (sub-controllers are deleted as their views leave the frame,
//   before any view of theirs is deleted; a control with an edit open, such as a held drag or a
//   wheel edit whose timer has not closed it yet, ends it as it leaves, so the host gets an
//   endEdit for every beginEdit), then closes the window; every handler the window
//   registered with the host's run loop is unregistered before it returns, unless the host
//   calls removed while it runs one of those handlers (it closes the editor inside performEdit
//   or endEdit): then they are unregistered at the next call from outside, at the latest when
//   the controller calls releaseHostHandlers (inside the handler's call, as that call returns
//   to the host). The editor can be attached again afterwards.
//   Releasing an attached editor removes it first.
// - The host may call the editor from inside the editor's own calls into the host (beginEdit,
//   performEdit, endEdit, the run loop's registrations), whether they come from an event, a
//   timer or removed itself. The editor, the control and the frame concerned stay alive until
//   such a call returns, and once the host closed the editor inside it nothing more is sent:
//   the controls that left are cut off from their listeners. attached answers kResultFalse
//   while the editor is being attached or removed (the window of that call is still in use),
//   and so does removed; after the outer call returns they work as usual.
// - The size is fixed: canResize answers kResultFalse, checkSizeConstraint puts the fixed size
//   into the rectangle it is given, onSize accepts only that size.
//
// Parameters: a control whose listener is the editor and whose tag is the id of one of the
// controller's parameters is bound to that parameter.
// - A change of the parameter (from the host, from setComponentState, from another control)
//   moves the control at once: mouse-enabled unless the parameter is read-only; parameters with
//   steps (stepCount > 0) reach their controls as plain values, the control's range and default
//   being the parameter's plain ones; other parameters as normalised values in a range of 0 to
//   1. A value display (a CParamDisplay that is not a CTextLabel) shows the parameter's own
//   value text.
// - An edit of the control reaches the host once: beginEdit when the control's outermost edit
//   begins; for each value change within it setParamNormalized and performEdit with the
//   parameter's new value; endEdit when it ends. A value change outside an edit is not sent.
// The SDK's update handler, which tells parameters' dependents of changes, is created with the
// first editor.
//
// Everything runs on the host's UI thread.

#include "vstgui/lib/cframe.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uidescription.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VSTGUI {

class VST3Editor;

// What an editor asks of its controller, when the controller derives from this class. Every
// operation has a default that does nothing.
class VST3EditorDelegate
{
public:
    virtual ~VST3EditorDelegate() noexcept = default;

    // A view for a UI description node that names a "custom-view-name"; null for none.
    virtual CView* createCustomView(UTF8StringPtr name, const UIAttributes& attributes,
                                    const IUIDescription* description, VST3Editor* editor)
    {
        (void)name;
        (void)attributes;
        (void)description;
        (void)editor;
        return nullptr;
    }
    // Called for every view built (after the editor's own check); returns the view to use.
    virtual CView* verifyView(CView* view, const UIAttributes& attributes,
                              const IUIDescription* description, VST3Editor* editor)
    {
        (void)attributes;
        (void)description;
        (void)editor;
        return view;
    }
    // After the editor opened / before it closes.
    virtual void didOpen(VST3Editor* editor) { (void)editor; }
    virtual void willClose(VST3Editor* editor) { (void)editor; }
    // A controller for the views inside a view that names it; null for none. The view owns it.
    virtual IController* createSubController(UTF8StringPtr name, const IUIDescription* description,
                                             VST3Editor* editor)
    {
        (void)name;
        (void)description;
        (void)editor;
        return nullptr;
    }
};

class VST3Editor : public Steinberg::Vst::EditorView,
                   public VSTGUIEditorInterface,
                   public IController,
                   public IViewAddedRemovedObserver
{
public:
    using tresult = Steinberg::tresult;
    using FIDString = Steinberg::FIDString;

    // The editor of `editController` (which it holds a reference to), showing the template
    // `viewTemplate` of the UI description file `uidescFile` (a name in the resource folder or
    // an absolute path). The delegate is the controller, when it is a VST3EditorDelegate.
    VST3Editor(Steinberg::Vst::EditController* editController, UTF8StringPtr viewTemplate,
               UTF8StringPtr uidescFile);

    // Makes the platform window an attached editor shows its frame in: a platform frame whose
    // destruction closes the window (stops its timers, unregisters whatever it registered with
    // the host). `parent` is the host's window, `plugFrame` and `hostContext` are where the
    // host's services are found. Null, with `error` telling why, when there is no window.
    using WindowFactory = std::function<std::unique_ptr<IPlatformFrame>(
        CFrame& frame, void* parent, Steinberg::FUnknown* plugFrame,
        Steinberg::FUnknown* hostContext, std::string& error)>;
    // Replaces the window of every editor attached afterwards (tests show editors off screen);
    // an empty factory restores the X11 window embedded in the host's window.
    static void setWindowFactory(WindowFactory factory);

    // Unregisters from the hosts' run loops what closed editors could not unregister at once
    // (an editor closed while the host was calling one of its handlers). While such a call runs
    // (the host terminates the controller inside an edit or a timer's call), as soon as it is
    // done, before it returns to the host. For the controller's terminate; the module's exit
    // does it too.
    static void releaseHostHandlers();

    UIDescription* getUIDescription() const { return description; }
    VST3EditorDelegate* getDelegate() const { return delegate; }
    // Why the last attached failed; empty after a successful one.
    const std::string& getError() const { return error; }

    //--- IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    // Keys the host forwards: the VST 3 virtual key codes are the frame's; kResultTrue when a
    // view took the key.
    tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                 Steinberg::int16 modifiers) override;
    tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                               Steinberg::int16 modifiers) override;
    // A vertical wheel step at the pointer's last position.
    tresult PLUGIN_API onWheel(float distance) override;
    tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    tresult PLUGIN_API canResize() override;
    tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    //--- VSTGUIEditorInterface: the edits reach the controller through the bound controls'
    // listener (this editor), so the frame's edit calls are not forwarded a second time.
    int32_t getKnobMode() const override;
    void beginEdit(int32_t index) override { (void)index; }
    void endEdit(int32_t index) override { (void)index; }

    //--- IController
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    void controlTagWillChange(CControl* control) override;
    void controlTagDidChange(CControl* control) override;
    CView* createView(const UIAttributes& attributes, const IUIDescription* description) override;
    CView* verifyView(CView* view, const UIAttributes& attributes,
                      const IUIDescription* description) override;
    IController* createSubController(UTF8StringPtr name,
                                     const IUIDescription* description) override;

    //--- IViewAddedRemovedObserver
    void onViewAdded(CFrame* frame, CView* view) override;
    // Unbinds a control, and deletes the sub-controller a view carries.
    void onViewRemoved(CFrame* frame, CView* view) override;

protected:
    ~VST3Editor() override;

private:
    class ParameterBinding;

    void bind(CControl* control);
    void unbind(CControl* control);
    ParameterBinding* bindingOf(CControl* control) const;
    // Runs call(binding) for the control's binding, when it has one: a call into the host, which
    // may close and release the editor inside it, so editor and binding are held until it returns.
    template <typename Call>
    void callHost(CControl* control, Call call);
    void close();
    tresult fail(std::string reason);

    // What the editor is in the middle of; the host may call it from inside its own calls into
    // the host.
    enum class Busy
    {
        No,
        Opening,
        Closing,
    };
    // Sets `busy` for the length of a scope and puts the previous state back.
    struct BusyScope
    {
        BusyScope(Busy& state, Busy now) : slot(state), before(state) { slot = now; }
        ~BusyScope() { slot = before; }
        Busy& slot;
        const Busy before;
    };

    std::string templateName;
    SharedPointer<UIDescription> description;
    VST3EditorDelegate* delegate = nullptr;
    std::unique_ptr<IPlatformFrame> window;
    std::map<Steinberg::Vst::ParamID, Steinberg::IPtr<ParameterBinding>> bindings;
    std::string error;
    Busy busy = Busy::No;
};

} // namespace VSTGUI
