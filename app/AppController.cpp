/*
 * Turns the main window's calls into work on the kit, the mixer, the output, MIDI and an optional
 * host. PrepareAtCreation comes first and LoadDefaultKit completes the start; CloseMidiInput, then
 * ReleaseKit, take things down. m_ready joins the two ends: it turns true when loading is complete
 * and false before MIDI input closes. With a host attached, the steps that would build, replace or
 * empty the kit are skipped, and knob moves are reported to the host as well.
 */
#include "app/AppController.h"

#include "app/MainWindowLayout.h"
#include "audio/OutputBackend.h"
#include "engine/Engine.h"
#include "model/DefaultKit.h"
#include "model/Diagnostics.h"
#include "model/Kit.h"

#include <cstdlib>
#include <ctime>
#include <utility>

AppController::AppController(Kit& kit, Engine& engine, OutputControl& output, KitLoader& kits, CaptureSaver& waves,
                             std::wstring programFolder)
    : m_kit(kit),
      m_engine(engine),
      m_output(output),
      m_kits(kits),
      m_waves(waves),
      m_programFolder(std::move(programFolder)) {}

// The slots are indexed through an unchecked cast to size_t, which would turn -1 into a huge
// index, so the methods that index them test here first.
bool AppController::ValidSlot(int slot) { return slot >= 0 && slot < kInstrumentCount; }

void AppController::PrepareAtCreation(void* owner) {
    if (m_host) return;  // the instance's kit plays already, through the host
    // Settings are read first because the MIDI port names and the chosen output device both come
    // from them.
    m_output.ReadSettings();
    m_kit.ResetNoteMap();
    // Input may open before the kit exists: its callback acts only once the program is ready.
    if (m_midi) m_midi->OpenPortsNamedInSettings();
    StartOutput(owner);
    // The mixer seeded its noise sources when it was built; from here on note-ons find the kit.
    m_engine.Mixer().AttachKit(&m_kit);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    {
        // The voices are created and their mixer data refreshed inside one transaction over all
        // slots; a slot whose voice is null is passed over.
        const Kit::Transaction edit(m_kit, Kit::kAllSlots);
        m_kit.EnsureVoices();
        for (int k = 0; k < kInstrumentCount; ++k)
            if (const VoiceParam* voice = m_kit.Voice(k)) m_engine.Mixer().RefreshInstrument(*voice, k);
        if (!m_kit.m_noiseGenerator) m_kit.m_noiseGenerator = std::make_unique<NoiseGeneratorParam>();
    }
    WaveCapture& capture = m_engine.Capture();
    if (!capture.Exists()) capture.Create();
}

// Each start replaces both the status and the notice, so a start with nothing to tell also wipes
// an older notice still waiting.
void AppController::StartOutput(void* owner) {
    OutputStart start = m_output.StartOutput(owner);
    m_outputStatus = std::move(start.m_status);
    m_outputNotice = std::move(start.m_notice);
}

void AppController::TellOutputNotice(void* owner) {
    if (m_outputNotice.empty()) return;
    // The notice is taken and the member emptied before the box opens: a message box pumps
    // messages, and a nested call then finds nothing to show. The clear is needed because a
    // moved-from string has no guaranteed content.
    const std::wstring notice = std::move(m_outputNotice);
    m_outputNotice.clear();
    ShowUserMessage(notice, kOutputFailureCaption, MessageIcon::Warning, MessageButtons::Ok, owner);
}

bool AppController::LoadDefaultKit() {
    if (m_defaultKitLoaded) return false;
    // Set before the work begins, so a repeat of the command that arrives during the load returns
    // false too.
    m_defaultKitLoaded = true;
    if (m_host) {  // the window shows the instance's kit as it is
        m_ready.store(true, std::memory_order_release);
        return true;
    }
    initDefaultKit(m_kit);
    // The built-in kit is published before the mixer is enabled, so the mixer has its voices from
    // the first sound; a startup kit is tried only afterwards, over it.
    m_engine.Mixer().PublishKit();
    m_engine.Mixer().Enable();
    if (!m_programFolder.empty()) m_kits.LoadStartupKit(m_programFolder);
    // This release store pairs with the acquire load in IsReady: a thread that reads true also
    // sees the kit writes made before it.
    m_ready.store(true, std::memory_order_release);
    return true;
}

void AppController::PlayInstrument(int slot) {
    if (!ValidSlot(slot)) return;
    WaveCapture& capture = m_engine.Capture();
    if (capture.Length() > 0) capture.Clear();
    // The pad plays the voice as it is now, edits of an open voice edit dialog included.
    m_engine.Mixer().PublishSlot(slot);
    m_engine.Mixer().NoteOn(slot, kPadVelocity);
}

// The level is stored relaxed because it stands alone: no other data is published through it. MIDI
// and the host receive the same fraction that was stored, each only when attached. The pan setter
// follows the same pattern.
void AppController::SetLevelFromKnob(int slot, uintptr_t wParam) {
    if (!ValidSlot(slot)) return;
    const double level = KnobMessageFraction(wParam);
    m_kit.m_slots[static_cast<size_t>(slot)].level.store(level, std::memory_order_relaxed);
    if (m_midi) m_midi->SendLevel(slot, level);
    if (m_host) m_host->LevelMoved(slot, level);
}

void AppController::SetPanFromKnob(int slot, uintptr_t wParam) {
    if (!ValidSlot(slot)) return;
    const double pan = KnobMessageFraction(wParam);
    m_kit.m_slots[static_cast<size_t>(slot)].pan.store(pan, std::memory_order_relaxed);
    if (m_midi) m_midi->SendPan(slot, pan);
    if (m_host) m_host->PanMoved(slot, pan);
}

void AppController::SetMasterFromKnob(uintptr_t wParam) {
    const double master = KnobMessageFraction(wParam);
    m_engine.Mixer().SetMasterLevel(master);
    if (m_host) m_host->MasterMoved(master);
}

// Finds the knob from its value message by trying level, then pan, then the master. The two
// lookups give a negative number for a message that is not theirs, so a level match on slot 3 ends
// the search with slot 3, and an unknown message returns without telling the host.
void AppController::KnobDrag(unsigned knobMessage, bool begins) {
    if (!m_host) return;
    HostKnob knob = HostKnob::Master;
    int slot = 0;
    if ((slot = SlotOfLevelKnobMessage(knobMessage)) >= 0)
        knob = HostKnob::Level;
    else if ((slot = SlotOfPanKnobMessage(knobMessage)) >= 0)
        knob = HostKnob::Pan;
    else if (knobMessage == kMasterKnobMessage)
        slot = 0;
    else
        return;
    if (begins)
        m_host->DragBegins(knob, slot);
    else
        m_host->DragEnds(knob, slot);
}

bool AppController::LoadKit(const std::wstring& path) { return m_kits.LoadKitFile(path); }
void AppController::EnableMixer() { m_engine.Mixer().Enable(); }
void AppController::SaveWave(void* owner) { m_waves.SaveWave(owner); }
bool AppController::CanSaveWave() const { return m_waves.HasCapture(); }

void AppController::ChangeDevice(void* owner) {
    // With no dialog attached, this returns before the output is touched, so the sound is not
    // interrupted.
    if (!m_deviceDialog) return;
    m_output.StopOutput();
    if (m_deviceDialog->Run(owner)) m_output.WriteSettings();
    // A start-up notice not yet shown is out of date now: this start's own replaces it.
    StartOutput(owner);
    TellOutputNotice(owner);
}

void AppController::OutputEnded(void* owner) {
    if (!m_output.OutputEndedBySelf()) return;
    m_output.StopOutput();
    // A fresh status drops what the last start recorded, so the status line reflects only the
    // reason set here.
    m_outputStatus = OutputStatus();
    m_outputStatus.m_reason = L"the output device stopped";
    ReportOutputCannotOpen(owner);
}

void AppController::StopAllNotes() { m_engine.Mixer().StopAllNotes(); }

// For a slot out of range the getters return fixed values instead of failing: level 0.0, pan 0.5,
// note 0 and no choke group.
double AppController::Level(int slot) const {
    return ValidSlot(slot) ? m_kit.m_slots[static_cast<size_t>(slot)].level.load(std::memory_order_relaxed) : 0.0;
}
double AppController::Pan(int slot) const {
    return ValidSlot(slot) ? m_kit.m_slots[static_cast<size_t>(slot)].pan.load(std::memory_order_relaxed) : 0.5;
}
double AppController::Master() const { return m_engine.Mixer().MasterLevel(); }

int AppController::Note(int slot) const {
    return ValidSlot(slot) ? m_kit.m_slots[static_cast<size_t>(slot)].note.load(std::memory_order_relaxed) : 0;
}

int AppController::ChokeGroup(int slot) const {
    return ValidSlot(slot) ? m_kit.m_slots[static_cast<size_t>(slot)].chokeGroup.load(std::memory_order_relaxed)
                           : PlayRules::kNoChokeGroup;
}

// The reading is held until the name has been copied into the return value, so the voice is not
// used outside it. A slot without a voice gives an empty name.
std::wstring AppController::InstrumentName(int slot) const {
    const Kit::Reading reading(m_kit);
    const VoiceParam* voice = m_kit.Voice(slot);
    return voice ? voice->m_name : std::wstring();
}

void AppController::BeginShutdown() { m_ready.store(false, std::memory_order_release); }

bool AppController::CloseMidiInput() {
    // A callback that starts after this point drops its message; CloseInput waits for one under way.
    BeginShutdown();
    // Without MIDI there is no callback to wait for, so the result is true.
    return !m_midi || m_midi->CloseInput();
}

void AppController::ReleaseKit() {
    if (m_host) return;  // the instance's kit outlives its view
    const Kit::Transaction edit(m_kit, Kit::kAllSlots);
    m_kit.m_voices.clear();
}
