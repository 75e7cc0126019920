// The plug view: Vandra's main window (app/HostedMainWindowWin32) as a child of the window the
// host attaches the view to, at the window's own fixed size, on the controller's core.
//
// Threads: the host's main (UI) thread only, for every call.
#include "vst3/Vst3ViewWin32.h"

#include "app/HostedMainWindowWin32.h"
#include "model/TextEncoding.h"
#include "vst3/Vst3Plugin.h"

#include <windows.h>

#include <array>
#include <cstring>

namespace vst3 {
namespace {

// This module's own handle: the plugin's resources and window classes are the DLL's, not the
// host program's.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

class PlugViewWin32 final : public IPlugView, public Vst3ViewListener, public HostEdits, public PluginKitWatcher,
                             public RefCounted {
public:
    explicit PlugViewWin32(Vst3Controller& controller)
        : m_controller(controller), m_module(ThisModule()), m_window(m_module, Instance(controller, *this)) {
        m_controller.addRef();  // the view may outlive the host's last use of the controller
    }
    ~PlugViewWin32() override {
        removed();
        m_controller.release();
    }

    // FUnknown
    tresult VANDRA_VST3_CALL queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (!SameUid(iid, FUnknown::iid) && !SameUid(iid, IPlugView::iid)) return kNoInterface;
        *obj = static_cast<IPlugView*>(this);
        AddRef();
        return kResultOk;
    }
    uint32 VANDRA_VST3_CALL addRef() override { return AddRef(); }
    uint32 VANDRA_VST3_CALL release() override { return Release(); }

    // IPlugView
    tresult VANDRA_VST3_CALL isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
    }
    tresult VANDRA_VST3_CALL attached(void* parent, FIDString type) override {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        if (!m_window.Open(static_cast<HWND>(parent))) return kResultFalse;
        m_controller.SetViewListener(this);
        if (PluginCore* core = m_controller.Core()) core->SetKitWatcher(this);
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL removed() override {
        // A drag cut short by the window's end still ends its gesture for the host.
        for (int p = 0; p < plugin_parameter::kCount; ++p)
            if (m_dragging[static_cast<size_t>(p)]) DragEnds(p);
        m_controller.SetViewListener(nullptr);
        if (PluginCore* core = m_controller.Core()) core->SetKitWatcher(nullptr);
        m_window.Close();
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL onWheel(float) override { return kResultFalse; }
    // Keys that reach the view's windows are routed by the window's own message hook; what a
    // host forwards here came to its own windows and stays the host's.
    tresult VANDRA_VST3_CALL onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult VANDRA_VST3_CALL getSize(ViewRect* size) override {
        if (size == nullptr) return kInvalidArgument;
        const SIZE own = m_window.Size();
        if (own.cx <= 0 || own.cy <= 0) return kResultFalse;
        *size = ViewRect{0, 0, own.cx, own.cy};
        return kResultOk;
    }
    // The window keeps its own size: a host that sizes its frame otherwise shows it as it is.
    tresult VANDRA_VST3_CALL onSize(ViewRect* newSize) override { return newSize ? kResultOk : kInvalidArgument; }
    tresult VANDRA_VST3_CALL onFocus(TBool) override { return kResultOk; }
    tresult VANDRA_VST3_CALL setFrame(IPlugFrame* frame) override {
        m_frame = frame;  // never resized, so never asked anything
        return kResultOk;
    }
    tresult VANDRA_VST3_CALL canResize() override { return kResultFalse; }
    tresult VANDRA_VST3_CALL checkSizeConstraint(ViewRect* rect) override {
        if (rect == nullptr) return kInvalidArgument;
        ViewRect own{};
        if (getSize(&own) != kResultOk) return kResultFalse;
        const bool fits = rect->right - rect->left == own.right && rect->bottom - rect->top == own.bottom;
        rect->right = rect->left + own.right;
        rect->bottom = rect->top + own.bottom;
        return fits ? kResultTrue : kResultFalse;
    }

    // Vst3ViewListener: the host's automation and restored projects move the knobs.
    void ParameterChangedByHost(int parameter, double value) override {
        using namespace plugin_parameter;
        if (parameter >= kFirstLevel && parameter < kFirstLevel + kSlotCount)
            m_window.ShowLevel(parameter - kFirstLevel, value);
        else if (parameter >= kFirstPan && parameter < kFirstPan + kSlotCount)
            m_window.ShowPan(parameter - kFirstPan, value);
        else if (parameter == kMaster)
            m_window.ShowMaster(value);
    }
    void KitReplacedByHost() override {
        m_window.KitReplacing();
        m_window.KitReplaced();
    }

    // PluginKitWatcher: a state the host gives the component (or a kit file) replaces the voices
    // an open voice edit dialog points into: the dialog closes before they go. Hosts give states
    // on their UI thread, the window's; from any other thread the window cannot be touched, and
    // the controller's KitReplacedByHost closes the dialog when it hears of the state.
    void KitReplacing() override {
        if (OnWindowThread()) m_window.KitReplacing();
    }
    void KitReplaced() override {
        if (OnWindowThread()) m_window.KitReplaced();
    }
    bool OnWindowThread() const {
        HWND window = m_window.Handle();
        return window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
    }

    // HostEdits: a knob's drag is one gesture for the host, a move outside a drag one of its own.
    void LevelMoved(int slot, double level) override { Moved(plugin_parameter::kFirstLevel + slot, level); }
    void PanMoved(int slot, double pan) override { Moved(plugin_parameter::kFirstPan + slot, pan); }
    void MasterMoved(double master) override { Moved(plugin_parameter::kMaster, master); }
    void DragBegins(HostKnob knob, int slot) override {
        const int p = Parameter(knob, slot);
        if (p < 0 || m_dragging[static_cast<size_t>(p)]) return;
        m_dragging[static_cast<size_t>(p)] = true;
        m_controller.BeginEditFromView(p);
    }
    void DragEnds(HostKnob knob, int slot) override { DragEnds(Parameter(knob, slot)); }

private:
    static int Parameter(HostKnob knob, int slot) {
        if (knob == HostKnob::Master) return plugin_parameter::kMaster;
        if (slot < 0 || slot >= kSlotCount) return -1;
        return (knob == HostKnob::Level ? plugin_parameter::kFirstLevel : plugin_parameter::kFirstPan) + slot;
    }
    void Moved(int parameter, double value) {
        if (m_dragging[static_cast<size_t>(parameter)])
            m_controller.EditFromView(parameter, value);
        else
            m_controller.SetFromView(parameter, value);
    }
    void DragEnds(int parameter) {
        if (parameter < 0 || !m_dragging[static_cast<size_t>(parameter)]) return;
        m_dragging[static_cast<size_t>(parameter)] = false;
        m_controller.EndEditFromView(parameter);
    }

    static HostedInstance Instance(Vst3Controller& controller, PlugViewWin32& view) {
        PluginCore& core = *controller.Core();
        HostedInstance instance;
        instance.kit = &core.EditKit();
        instance.engine = &core.GetEngine();
        instance.loadKitFile = [&core, &controller](const std::wstring& path) {
            const bool loaded = core.LoadKitFile(EncodeUtf8(path));
            controller.KitChangedInView();  // new values, and a project that changed
            return loaded;
        };
        instance.edits = &view;
        instance.edited = [&controller] { controller.MarkProjectChanged(); };
        return instance;
    }

    Vst3Controller& m_controller;
    HINSTANCE m_module;
    HostedMainWindow m_window;
    IPlugFrame* m_frame = nullptr;
    std::array<bool, plugin_parameter::kCount> m_dragging{};  // knobs whose drag's gesture is open
};

}  // namespace

IPlugView* CreatePlugViewWin32(Vst3Controller& controller) {
    if (controller.Core() == nullptr) return nullptr;
    return new PlugViewWin32(controller);
}

}  // namespace vst3
