// The edit controller of the VST3 instrument: the host's parameters (levels, pans, master and
// each slot's output), the editor, and the gestures the editor reports to the host. Main thread
// only (see Vst3Plugin.h).
#include "vst3/Vst3Plugin.h"
#include "vst3/Vst3Text.h"

#if defined(VANDRA_VST3_VIEW)
#include "vst3/Vst3ViewWin32.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vst3 {

// Keeps one value from 0 to 1 per kit parameter in m_values and passes changes between the host,
// the editor and the core. Changes from the host come in through setParamNormalized or
// setComponentState and go on to m_listener; the editor's gestures go through BeginEditFromView,
// EditFromView and EndEditFromView to m_handler. The core arrives by message in notify once the
// host has connected the two objects. Until then the values are the factory kit's or those read
// from a project state, and createView gives no editor.
PluginCore* CoreFromMessage(IMessage* message);  // Vst3Component.cpp
bool IsCoreMessage(IMessage* message);
// The whole stream from where it stands (at most a state's largest size).
std::string ReadStream(IBStream& stream);

namespace {

using namespace plugin_parameter;

bool IsOutput(int parameter) { return parameter >= kFirstOutput && parameter < kCount; }
bool IsPan(int parameter) { return parameter >= kFirstPan && parameter < kFirstPan + kSlotCount; }

// Slots count from 1 for the user: kFirstPan + 2 gives "Pan 3". The last return takes whatever is
// left as an output, so the caller must pass an index in 0..kCount-1.
std::string Title(int parameter) {
    if (parameter >= kFirstLevel && parameter < kFirstLevel + kSlotCount)
        return "Level " + std::to_string(parameter - kFirstLevel + 1);
    if (IsPan(parameter)) return "Pan " + std::to_string(parameter - kFirstPan + 1);
    if (parameter == kMaster) return "Master";
    return "Slot " + std::to_string(parameter - kFirstOutput + 1) + " output";
}

// The parameter values of a state: what the controller shows for a project it is given.
std::array<double, kCount> ValuesOf(const PluginState& state) {
    std::array<double, kCount> values{};
    for (int s = 0; s < kSlotCount; ++s) {
        const PluginSlotState& slot = state.slots[static_cast<size_t>(s)];
        values[static_cast<size_t>(kFirstLevel + s)] = slot.level;
        values[static_cast<size_t>(kFirstPan + s)] = slot.pan;
        values[static_cast<size_t>(kFirstOutput + s)] = slot.ownOutput ? 1.0 : 0.0;
    }
    values[kMaster] = state.master;
    return values;
}

// Built on the first call and then shared, so the constructor, the defaults reported to the host
// and the fallback for a damaged state all agree.
const std::array<double, kCount>& FactoryValues() {
    static const std::array<double, kCount> values = ValuesOf(FactoryKitState());
    return values;
}

// ParamID is unsigned, so one comparison covers both ends of the range.
bool Valid(ParamID id) { return id < static_cast<ParamID>(kCount); }
bool IsControllerParameter(ParamID id) {
    return id >= kFirstControllerParameter && id < kFirstControllerParameter + kControllerParameters;
}

// Clamping does not turn a NaN into a number, so the methods that take a value from the host or
// the editor test std::isfinite before they call this.
double Limit(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

Vst3Controller::Vst3Controller() : m_values(FactoryValues()) {}

Vst3Controller::~Vst3Controller() {
    // The handler is the one interface held with a reference; the listener, the core and the peer
    // are borrowed pointers and are not released.
    if (m_handler) m_handler->release();
}

tresult Vst3Controller::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // Each base interface has its own address inside the object, so the pointer must be cast to
    // the interface asked for before it goes into a void*. FUnknown is reachable through several
    // bases; answering it through IEditController each time keeps the object's identity the same.
    if (SameUid(iid, FUnknown::iid) || SameUid(iid, IPluginBase::iid) || SameUid(iid, IEditController::iid))
        *obj = static_cast<IEditController*>(this);
    else if (SameUid(iid, IConnectionPoint::iid))
        *obj = static_cast<IConnectionPoint*>(this);
    else if (SameUid(iid, IMidiMapping::iid))
        *obj = static_cast<IMidiMapping*>(this);
    else
        return kNoInterface;
    // This reference is the caller's. The factory's createInstance drops the creator's own one
    // right after this call, which leaves the host as sole owner, or deletes the object if the
    // interface was refused.
    AddRef();
    return kResultOk;
}

tresult Vst3Controller::initialize(FUnknown*) { return kResultOk; }

tresult Vst3Controller::terminate() {
    // Going through the setter releases the handler and clears the pointer, so the destructor does
    // not release it a second time.
    setComponentHandler(nullptr);
    m_listener = nullptr;
    m_core = nullptr;
    return kResultOk;
}

// The project's component state: the values come from the state's text itself (whether the host
// gives it to the component first or after), and a damaged one gives the factory kit's, as the
// component then plays.
tresult Vst3Controller::setComponentState(IBStream* state) {
    if (state == nullptr) return kInvalidArgument;
    PluginState parsed;
    std::string error;
    m_values = ParsePluginState(ReadStream(*state), parsed, error) ? ValuesOf(parsed) : FactoryValues();
    // m_values is complete before the first callback, so a listener that asks Value() sees no mix
    // of old and new. KitReplacedByHost comes before the values because the editor must first let
    // go of the old kit.
    if (m_listener) {
        if (m_core) m_listener->KitReplacedByHost();
        for (int p = 0; p < kCount; ++p) m_listener->ParameterChangedByHost(p, m_values[static_cast<size_t>(p)]);
    }
    return kResultOk;
}

// The controller keeps nothing of its own in the project: the kit is the component's.
tresult Vst3Controller::setState(IBStream*) { return kResultOk; }
tresult Vst3Controller::getState(IBStream*) { return kResultOk; }

// The core's parameters, then the hidden ones the MIDI controllers come as.
int32 Vst3Controller::getParameterCount() { return kCount + kControllerParameters; }

tresult Vst3Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= kCount + kControllerParameters) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    // Index and id differ from here on: index kCount + 7 has id 1007 and the short title "CC 7".
    // Below kCount they are equal, which lets the other methods use the id directly as an index
    // into m_values.
    if (paramIndex >= kCount) {
        const int controller = paramIndex - kCount;
        info.id = kFirstControllerParameter + static_cast<ParamID>(controller);
        CopyUtf8ToUtf16("MIDI controller " + std::to_string(controller), info.title, 128);
        CopyUtf8ToUtf16("CC " + std::to_string(controller), info.shortTitle, 128);
        // 127 steps make 128 distinct values, one for each value a MIDI controller can send.
        info.stepCount = 127;
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kIsHidden;
        return kResultOk;
    }
    info.id = static_cast<ParamID>(paramIndex);
    const std::string title = Title(paramIndex);
    CopyUtf8ToUtf16(title, info.title, 128);
    CopyUtf8ToUtf16(title, info.shortTitle, 128);
    // One step makes a two-state switch; 0 means a continuous value.
    info.stepCount = IsOutput(paramIndex) ? 1 : 0;
    info.defaultNormalizedValue = FactoryValues()[static_cast<size_t>(paramIndex)];
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | (IsOutput(paramIndex) ? ParameterInfo::kIsList : 0);
    return kResultOk;
}

// Levels as the knob's 0..100, pans from L 50 through C to R 50, outputs as the menu names them.
tresult Vst3Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    if ((!Valid(id) && !IsControllerParameter(id)) || string == nullptr || !std::isfinite(valueNormalized))
        return kInvalidArgument;
    const int parameter = static_cast<int>(id);
    const double v = Limit(valueNormalized);
    char text[32];
    if (IsControllerParameter(id)) {
        // Halves round away from zero: 0.5 gives 63.5 and shows as "64".
        std::snprintf(text, sizeof text, "%ld", std::lround(v * 127.0));
    } else if (IsOutput(parameter)) {
        std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "Own" : "Main");
    } else if (IsPan(parameter)) {
        // Rounded before the side is chosen, so a value just off the middle shows "C" and not "L
        // 0": 0.503 gives 0, 0.25 gives -25 and "L 25".
        const long side = std::lround((v - 0.5) * 100.0);
        if (side == 0) std::snprintf(text, sizeof text, "C");
        else std::snprintf(text, sizeof text, "%c %ld", side < 0 ? 'L' : 'R', side < 0 ? -side : side);
    } else {
        std::snprintf(text, sizeof text, "%.1f", v * 100.0);
    }
    CopyUtf8ToUtf16(text, string, 128);
    return kResultOk;
}

// Reads back the forms getParamStringByValue writes. On text it can't read it returns kResultFalse
// and leaves valueNormalized as it was.
tresult Vst3Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if ((!Valid(id) && !IsControllerParameter(id)) || string == nullptr) return kInvalidArgument;
    const int parameter = static_cast<int>(id);
    const std::string text = Utf16ToUtf8(string, 128);
    if (IsControllerParameter(id)) {
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        // strtod leaves end at the start when it finds no number; text after a number is ignored.
        if (end == text.c_str() || !std::isfinite(number)) return kResultFalse;
        valueNormalized = Limit(number / 127.0);
        return kResultOk;
    }
    if (IsOutput(parameter)) {
        if (text == "Main") valueNormalized = 0.0;
        else if (text == "Own") valueNormalized = 1.0;
        else return kResultFalse;
        return kResultOk;
    }
    if (IsPan(parameter)) {
        if (text == "C") {
            valueNormalized = 0.5;
            return kResultOk;
        }
        char side = 0;
        double amount = 0.0;
        // The blanks in the format match any amount of space, none included, so "L25" and "L 25"
        // both read as 0.25. A side without an amount yields one field and is refused.
        if (std::sscanf(text.c_str(), " %c %lf", &side, &amount) != 2 || (side != 'L' && side != 'R') ||
            !std::isfinite(amount))
            return kResultFalse;
        valueNormalized = Limit(0.5 + (side == 'L' ? -amount : amount) / 100.0);
        return kResultOk;
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(number)) return kResultFalse;
    valueNormalized = Limit(number / 100.0);
    return kResultOk;
}

ParamValue Vst3Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    if (!std::isfinite(valueNormalized)) return 0.0;
    const double v = Limit(valueNormalized);
    return Valid(id) && IsOutput(static_cast<int>(id)) ? std::round(v) : v;
}

ParamValue Vst3Controller::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    if (!std::isfinite(plainValue)) return 0.0;
    return Limit(plainValue);
}

ParamValue Vst3Controller::getParamNormalized(ParamID id) {
    if (IsControllerParameter(id)) return m_controllers[id - kFirstControllerParameter];
    return Valid(id) ? m_values[id] : 0.0;
}

// The host moved a parameter (automation, its generic controls): the editor's knob follows.
tresult Vst3Controller::setParamNormalized(ParamID id, ParamValue value) {
    // Kept only so that getParamNormalized can return it; the editor's listener is not told of
    // MIDI controllers.
    if (IsControllerParameter(id) && std::isfinite(value)) {
        m_controllers[id - kFirstControllerParameter] = Limit(value);
        return kResultOk;
    }
    if (!Valid(id) || !std::isfinite(value)) return kInvalidArgument;
    m_values[id] = Limit(value);
    // Only the listener is told: the change came from the host, so it is not reported back through
    // performEdit.
    if (m_listener) m_listener->ParameterChangedByHost(static_cast<int>(id), m_values[id]);
    return kResultOk;
}

tresult Vst3Controller::setComponentHandler(IComponentHandler* handler) {
    // Setting the same handler again must not add a reference, since one release is made per
    // stored pointer.
    if (handler == m_handler) return kResultOk;
    if (handler) handler->addRef();
    if (m_handler) m_handler->release();
    m_handler = handler;
    return kResultOk;
}

IPlugView* Vst3Controller::createView(FIDString name) {
#if defined(VANDRA_VST3_VIEW)
    // The editor works on the component's core, so a host that asks before the two are connected
    // gets no view.
    if (name != nullptr && std::strcmp(name, kEditorViewName) == 0 && m_core != nullptr) return CreatePlugViewWin32(*this);
#endif
    return nullptr;  // no editor: the host's generic controls serve
}

tresult Vst3Controller::connect(IConnectionPoint* other) {
    if (other == nullptr) return kInvalidArgument;
    m_peer = other;
    return kResultOk;
}

tresult Vst3Controller::disconnect(IConnectionPoint*) {
    m_peer = nullptr;
    // The core belongs to the component, which may go after this, so the pointer must not outlive
    // the connection. m_values stays and still answers the host.
    m_core = nullptr;
    return kResultOk;
}

// The component's core, or its going (a message without a valid core).
tresult Vst3Controller::notify(IMessage* message) {
    if (!IsCoreMessage(message)) return kResultFalse;
    m_core = CoreFromMessage(message);
    if (m_core)
        for (int p = 0; p < kCount; ++p) m_values[static_cast<size_t>(p)] = Limit(m_core->Parameter(p));
    return kResultOk;
}

// Every channel's controller c moves the same hidden parameter: the instrument listens on all
// channels.
tresult Vst3Controller::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                    ParamID& id) {
    // Numbers from 128 up, where VST3 puts aftertouch and pitch bend, get no assignment.
    // Controller 7 on any channel gets id 1007.
    if (busIndex != 0 || channel < 0 || channel > 15 || midiControllerNumber < 0 ||
        midiControllerNumber >= kControllerParameters)
        return kResultFalse;
    id = kFirstControllerParameter + static_cast<ParamID>(midiControllerNumber);
    return kResultOk;
}

void Vst3Controller::BeginEditFromView(int parameter) {
    if (parameter < 0 || parameter >= kCount) return;
    if (m_handler) m_handler->beginEdit(static_cast<ParamID>(parameter));
}

void Vst3Controller::EditFromView(int parameter, double value) {
    if (parameter < 0 || parameter >= kCount || !std::isfinite(value)) return;
    // Stored before the host is told, so a host that reads the parameter back during performEdit
    // gets the new, limited value.
    m_values[static_cast<size_t>(parameter)] = Limit(value);
    if (m_handler) m_handler->performEdit(static_cast<ParamID>(parameter), m_values[static_cast<size_t>(parameter)]);
}

void Vst3Controller::EndEditFromView(int parameter) {
    if (parameter < 0 || parameter >= kCount) return;
    if (m_handler) m_handler->endEdit(static_cast<ParamID>(parameter));
}

// With a value that is not finite the host still gets a matched begin and end, with no edit
// between them.
void Vst3Controller::SetFromView(int parameter, double value) {
    BeginEditFromView(parameter);
    EditFromView(parameter, value);
    EndEditFromView(parameter);
}

void Vst3Controller::SetViewListener(Vst3ViewListener* listener) { m_listener = listener; }

void Vst3Controller::KitChangedInView() {
    // Read before restartComponent, because the host answers kParamValuesChanged by asking for the
    // values again.
    if (m_core)
        for (int p = 0; p < kCount; ++p) m_values[static_cast<size_t>(p)] = Limit(m_core->Parameter(p));
    if (!m_handler) return;
    m_handler->restartComponent(kParamValuesChanged);
    MarkProjectChanged();
}

// A host without IComponentHandler2 finds out from the state it asks for when it saves.
void Vst3Controller::MarkProjectChanged() {
    if (!m_handler) return;
    IComponentHandler2* handler2 = nullptr;
    if (m_handler->queryInterface(IComponentHandler2::iid.bytes, reinterpret_cast<void**>(&handler2)) == kResultOk && handler2) {
        handler2->setDirty(1);
        handler2->release();
    }
}

double Vst3Controller::Value(int parameter) const {
    return parameter >= 0 && parameter < kCount ? m_values[static_cast<size_t>(parameter)] : 0.0;
}

}  // namespace vst3
