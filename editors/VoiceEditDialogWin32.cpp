#include "editors/VoiceEditDialogWin32.h"

#include "editors/BiquadDialogWin32.h"
#include "editors/EnvelopeEditorWin32.h"
#include "editors/MetallicEditDialogWin32.h"
#include "editors/WaveShapingEditorWin32.h"
#include "engine/Engine.h"
#include "model/Diagnostics.h"
#include "model/Kit.h"
#include "model/KitFiles.h"
#include "resources/resource.h"
#include "ui/DialogTextWin32.h"
#include "ui/FileDialogsWin32.h"
#include "ui/SubclassWin32.h"
#include "ui/ValueBarsWin32.h"

#include <commctrl.h>

#include <array>
#include <atomic>
#include <vector>

namespace {

constexpr int kNameLimit = 259;
// No control has this id (ids of the dialog lie below 3000).
constexpr WORD kNoDefaultButton = 0x7FF0;
// Counts live repeat threads: raised before a thread is created, lowered by the thread as its last
// step or by the starter when creation fails.
std::atomic<int> g_repeatThreads{0};

void SetItemNumber(HWND dialog, int id, int value) { SetDlgItemTextW(dialog, id, std::to_wstring(value).c_str()); }

void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// What one repeat thread owns: the dialog it ticks, its interval and its own stop event. Each
// audition has its own block, so stopping one never depends on what a later PLAY writes.
struct RepeatBlock {
    HWND dialog;
    // In milliseconds, fixed when the thread starts; a changed duration counts from the next PLAY.
    DWORD interval;
    // The thread's own duplicate of the event handle, which the thread closes itself.
    HANDLE stop;
};

// Repeat thread: waits one interval at a time on its stop event and posts a tick after each
// interval that passed unstopped; the dialog does all the work on the GUI thread.
DWORD WINAPI RepeatThread(void* argument) {
    // The thread takes over the block here and frees it on return, so the starter must not touch
    // it once the thread exists.
    std::unique_ptr<RepeatBlock> block(static_cast<RepeatBlock*>(argument));
    // Only a timeout goes round again; a set event or a failed wait ends the thread. The first
    // tick comes one full interval after the start, because OnPlay sounds the first note itself.
    // Posting rather than sending keeps the thread from ever waiting on the GUI thread.
    while (WaitForSingleObject(block->stop, block->interval) == WAIT_TIMEOUT)
        PostMessageW(block->dialog, kRepeatTickMessage, 0, 0);
    CloseHandle(block->stop);
    g_repeatThreads.fetch_sub(1);
    return 0;
}

// The list position is the stored value: "--" is 0, "P2" is 1, "P8" is 7. Reordering the entries
// would change what m_ampModSource selects.
const wchar_t* const kAmpModSources[] = {L"--", L"P2", L"P3", L"P4", L"P5", L"P6", L"P7", L"P8"};

void FileNameError(HWND owner) {
    ShowUserMessage(L"File Name Error!!", L"Message Box", MessageIcon::Error, MessageButtons::Ok, owner);
}

void ShowIfExists(HWND editor) {
    if (editor) ShowWindow(editor, SW_SHOW);
}

}  // namespace

bool VoiceEditFileDialogs::AskOpenInstrument(HWND owner, std::wstring& path) {
    return AskOpenInstrumentPath(owner, path);
}

bool VoiceEditFileDialogs::AskSaveInstrument(HWND owner, const std::wstring& initialName, std::wstring& path) {
    return AskSaveInstrumentPath(owner, initialName, path);
}

// ---- Subclassed controls ----

// PLAY (duration): sounds while held. The button has the mouse captured while it is down, so a
// release outside it, or losing the capture to another window, still ends the note.
class PlayDurationButton : public SubclassHandler {
public:
    explicit PlayDurationButton(VoiceEditDialog& dialog) : m_dialog(dialog) {}
    // Each message is also left to the button by returning false, so it still draws itself pressed
    // and sends its click.
    bool HandleMessage(HWND button, UINT message, WPARAM, LPARAM lParam, LRESULT&) override {
        switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click, not as a button down, and
        // has to sound as well.
        case WM_LBUTTONDBLCLK:
            m_dialog.PlayDurationDown();
            SetCapture(button);
            return false;
        case WM_CAPTURECHANGED:
            // Taking the capture again for itself is no loss.
            if (reinterpret_cast<HWND>(lParam) != button) m_dialog.PlayDurationUp();
            return false;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            // Releasing the button also brings a capture change, so one press can end here more
            // than once; PlayDurationUp ignores the calls after the first.
            m_dialog.PlayDurationUp();
            return false;
        default:
            return false;
        }
    }

private:
    VoiceEditDialog& m_dialog;
};

// The note number edit: typed characters are filtered; Enter and losing the focus store the
// number; a paste is read by its leading digits like typed text.
class NoteNumberEdit : public SubclassHandler {
public:
    explicit NoteNumberEdit(VoiceEditDialog& dialog) : m_dialog(dialog) {}
    bool HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message == WM_CHAR) {
            // The filter comes first, so Enter reaches the store below only because
            // NoteNumberCharAccepted lets it through.
            if (!NoteNumberCharAccepted(static_cast<wchar_t>(wParam))) {
                result = 0;
                return true;
            }
            if (wParam == VK_RETURN) {
                m_dialog.StoreNoteNumber();
                result = 0;
                return true;
            }
        }
        // The dialog manager asks this before it handles Enter itself. Claiming the key brings it
        // here as WM_CHAR instead of turning it into an IDOK command.
        if (message == WM_GETDLGCODE && wParam == VK_RETURN) {
            result = DLGC_WANTALLKEYS;
            return true;
        }
        // The dialog stores again on EN_KILLFOCUS; that second pass reads back the number this one
        // has just shown.
        if (message == WM_KILLFOCUS) m_dialog.StoreNoteNumber();
        return false;
    }

private:
    VoiceEditDialog& m_dialog;
};

// ---- The bars ----

struct VoiceEditDialog::Bars {
    // One bar for each partial, bound to that partial whatever the selection is. Most of the
    // others follow the selection; voiceLevel and voicePan belong to the voice.
    std::array<BarControl*, kPartialCount> partialLevel{};
    // Stays on the first partial's m_amdModDCOffset whichever partial is selected.
    BarControl* dcOffset = nullptr;
    BarControl* voiceLevel = nullptr;
    BarControl* voicePan = nullptr;
    BarControl* duty = nullptr;
    BarControl* ampEnvDepth = nullptr;
    CutoffBar* cutoff = nullptr;
    BarControl* biquadLevel1 = nullptr;
    BarControl* biquadLevel2 = nullptr;
    BarControl* vcfEnvDepth = nullptr;
    BarControl* resonance = nullptr;
    DetuneBar* detune = nullptr;
    BarControl* velocityDepth = nullptr;

    template <class Visit>
    void ForEach(Visit&& visit) {
        for (BarControl* bar : partialLevel)
            if (bar) visit(*bar);
        for (BarControl* bar : {dcOffset, voiceLevel, voicePan, duty, ampEnvDepth, static_cast<BarControl*>(cutoff),
                                biquadLevel1, biquadLevel2, vcfEnvDepth, resonance, static_cast<BarControl*>(detune),
                                velocityDepth})
            if (bar) visit(*bar);
    }
};

// ---- The dialog ----

VoiceEditDialog::VoiceEditDialog(const VoiceEditServices& services, int slot, std::function<void()> onDestroyed)
    : m_services(services), m_slot(slot), m_onDestroyed(std::move(onDestroyed)), m_bars(std::make_unique<Bars>()) {}

// Defined here, where Bars is a complete type, because the unique_ptr needs that to delete it.
VoiceEditDialog::~VoiceEditDialog() = default;

int VoiceEditDialog::RunningRepeatThreads() { return g_repeatThreads.load(); }

// Null before WM_INITDIALOG has stored the object and again after teardown has cleared it, so
// callers must check.
VoiceEditDialog* VoiceEditDialog::FromWindow(HWND dialog) {
    return dialog ? reinterpret_cast<VoiceEditDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)) : nullptr;
}

VoiceEditDialog* VoiceEditDialog::Create(const VoiceEditServices& services, int slot, std::function<void()> onDestroyed) {
    if (!services.kit || !services.engine || !services.auditions || !services.kit->Voice(slot)) return nullptr;
    auto* dialog = new VoiceEditDialog(services, slot, std::move(onDestroyed));
    HWND window = CreateDialogParamW(services.resources, MAKEINTRESOURCEW(IDD_VOICE_EDIT), services.owner, &DialogProc,
                                     reinterpret_cast<LPARAM>(dialog));
    // Without a window nothing owns the object; a dialog that found no voice has destroyed itself.
    if (!window) {
        delete dialog;
        return nullptr;
    }
    return FromWindow(window);
}

// OnInit binds the voice before a control can send a command, which is why the handlers
// dereference the result unchecked.
PartialParam* VoiceEditDialog::Selected() const { return m_voice ? m_voice->Partial(m_selected) : nullptr; }

// Every edit of the bars, lists and editor windows is a kit transaction, whose end hands the
// mixer a new snapshot of the slot; the dialog also publishes at once before every audition and
// at closing, so that what is heard is the voice as shown.
void VoiceEditDialog::PublishVoice() { m_services.engine->Mixer().PublishSlot(m_slot); }

INT_PTR CALLBACK VoiceEditDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<VoiceEditDialog*>(lParam);
        // Stored before OnInit runs, because setting up the controls already sends commands to
        // this procedure, and they need the object.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
        if (!self->OnInit()) {
            // No voice to edit: a dialog with unbound controls must not stay.
            SetWindowLongPtrW(window, DWLP_USER, 0);
            DestroyWindow(window);
        }
        return TRUE;
    }
    VoiceEditDialog* self = FromWindow(window);
    // Messages that come before WM_INITDIALOG find no object and get the default handling.
    if (!self) return FALSE;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        // The callback is moved out because the delete destroys the member. It runs last, when the
        // slot is cleared and the object is gone, so the receiver must not use its old pointer.
        std::function<void()> notify = std::move(self->m_onDestroyed);
        delete self;
        if (notify) notify();
        return FALSE;
    }
    return self->Handle(message, wParam, lParam);
}

bool VoiceEditDialog::OnInit() {
    wchar_t caption[64];
    wsprintfW(caption, L"Edit Dialog: %d", m_slot + 1);
    SetWindowTextW(m_window, caption);
    m_voice = m_services.kit->Voice(m_slot);
    if (!m_voice) return false;

    m_audition = m_services.auditions->For(m_voice->m_voiceNo, m_slot);
    m_audition.held = 0;
    Check(m_window, IDC_VE_REPEAT, m_audition.repeat != 0);
    SetItemNumber(m_window, IDC_VE_DURATION, m_audition.duration);
    SetDlgItemTextW(m_window, IDC_VE_VELOCITY, L"127");

    HWND source = GetDlgItem(m_window, IDC_VE_AMP_MOD_SOURCE);
    for (const wchar_t* text : kAmpModSources) SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(source, CB_SETCURSEL, static_cast<WPARAM>(m_voice->Partial(0)->m_ampModSource), 0);

    AttachSubclass(GetDlgItem(m_window, IDC_VE_PLAY_DURATION), std::make_unique<PlayDurationButton>(*this));
    AttachSubclass(GetDlgItem(m_window, IDC_VE_NOTE), std::make_unique<NoteNumberEdit>(*this));
    SetDlgItemTextW(m_window, IDC_VE_NAME, m_voice->m_name.c_str());
    // The up-down keeps the default orientation (its lower end is the larger number, so the up
    // arrow reports a negative change) and sits in the middle of a wide range: it never reaches
    // an end, and the dialog keeps the note number itself.
    SendDlgItemMessageW(m_window, IDC_VE_NOTE_SPIN, UDM_SETRANGE32, 1000000, 0);
    SendDlgItemMessageW(m_window, IDC_VE_NOTE_SPIN, UDM_SETPOS32, 0, 500000);
    SendDlgItemMessageW(m_window, IDC_VE_NAME, EM_LIMITTEXT, kNameLimit, 0);

    // Bars start on partial 1; RefreshSelection re-points the per-partial ones.
    PartialParam& first = *m_voice->Partial(0);
    for (int k = 0; k < kPartialCount; ++k)
        m_bars->partialLevel[k] =
            CreateFractionBar(m_window, IDC_VE_PARTIAL_LEVEL1 + k, &m_voice->Partial(k)->m_partialLevel);
    m_bars->dcOffset = CreateFractionBar(m_window, IDC_VE_DC_OFFSET, &first.m_amdModDCOffset);
    m_bars->voiceLevel = CreateFractionBar(m_window, IDC_VE_VOICE_LEVEL, &m_voice->m_voiceLevel);
    m_bars->voicePan = CreatePanBar(m_window, IDC_VE_VOICE_PAN, &m_voice->m_voicePan);
    m_bars->duty = CreateFractionBar(m_window, IDC_VE_DUTY, &first.m_duty);
    m_bars->ampEnvDepth = CreateFractionBar(m_window, IDC_VE_AMP_ENV_DEPTH, &first.m_oscVcaParam.m_envDepth);
    m_bars->cutoff = CreateCutoffBar(m_window, IDC_VE_CUTOFF, &first.m_vcfParam.m_offsetFreq);
    m_bars->biquadLevel1 = CreateFractionBar(m_window, IDC_VE_BIQUAD_LEVEL1, &first.m_biquadLevel1);
    m_bars->biquadLevel2 = CreateFractionBar(m_window, IDC_VE_BIQUAD_LEVEL2, &first.m_biquadLevel2);
    m_bars->vcfEnvDepth = CreateFractionBar(m_window, IDC_VE_VCF_ENV_DEPTH, &first.m_vcfParam.m_VCFFcEnv.m_envDepth);
    m_bars->resonance = CreateResonanceBar(m_window, IDC_VE_RESONANCE, &first.m_vcfParam.m_resonance);
    m_bars->detune = CreateDetuneBar(m_window, IDC_VE_DETUNE, &first.m_detune);
    m_bars->velocityDepth = CreateFractionBar(m_window, IDC_VE_VELOCITY_DEPTH, &first.m_vcfParam.m_velocityDepth);
    m_bars->ForEach([this](BarControl& bar) { bar.WritesInto(m_services.kit, m_slot); });

    // The envelope editor comes later; the other editors exist, hidden, as long as this dialog does.
    m_editors.metallic = CreateMetallicEditDialog(m_services.resources, m_window, [this] { return Selected(); },
                                                  m_services.kit, m_slot);
    m_editors.waveShaping = CreateWaveShapingEditor(m_services.resources, *m_services.kit, *m_voice, m_window,
                                                    m_services.engine->ShaperCanvas());
    m_editors.biquad = CreateBiquadDialog(m_services.resources, *m_services.kit, *m_voice, m_window,
                                          [this] { return m_selected; });
    CreateEnvelopeEditorWindow();

    HWND types = GetDlgItem(m_window, IDC_VE_TYPE);
    for (const wchar_t* text : OscillatorTypeText) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));

    const auto envelopeAction = [this] { ShowEnvelopeEditor(); };
    const auto shapingAction = [this] { ShowIfExists(m_editors.waveShaping); };
    for (int id : {IDC_VE_PITCH_ENV, IDC_VE_OSC_AMP_ENV, IDC_VE_VCF_ENV, IDC_VE_VCA_ENV})
        CreateSmallBitmapButton(m_window, id, m_services.resources, IDB_ENVELOPE_BUTTON, envelopeAction);
    for (int id : {IDC_VE_PARALLEL_WAVE_SHAPING, IDC_VE_SERIAL_WAVE_SHAPING})
        CreateSmallBitmapButton(m_window, id, m_services.resources, IDB_WAVE_SHAPING_BUTTON, shapingAction);

    {
        const Kit::Transaction edit(*m_services.kit, m_slot);
        for (int k = 0; k < kPartialCount; ++k)
            if (m_voice->Partial(k)->m_type == OSC_OFF) m_voice->Partial(k)->m_partialLevel = 0.0;
        // The buttons show the mute flags the voice already carries.
        LoadMuteRecords(m_soloMute, *m_voice);
        m_services.engine->Mixer().RefreshInstrument(*m_voice, m_slot);
    }
    SelectPartialIndex(0);
    return true;
}

// An index out of range changes nothing. m_selected is set before anything is refreshed, because
// Selected and the editors' callbacks read it. Wave shaping and biquad are told by SendMessage and
// have handled the change on return; the metallic dialog gets a posted command, on which it hides.
void VoiceEditDialog::SelectPartialIndex(int partial) {
    if (partial < 0 || partial >= kPartialCount) return;
    m_selected = partial;
    CheckRadioButton(m_window, IDC_VE_PARTIAL1, IDC_VE_PARTIAL1 + kPartialCount - 1, IDC_VE_PARTIAL1 + partial);
    RefreshSelection();
    if (m_editors.waveShaping) SendMessageW(m_editors.waveShaping, kPartialSelectedMessage, 0, partial);
    if (m_editors.biquad) SendMessageW(m_editors.biquad, kPartialSelectedMessage, 0, partial);
    if (m_editors.metallic) PostMessageW(m_editors.metallic, WM_COMMAND, ID_PARTIAL_SELECTED, 0);
}

// Every per-partial control from the selected partial, the partial levels and the mixer values
// too: after a selection, and after a copy wrote into the shown partial.
void VoiceEditDialog::RefreshSelection() {
    PartialParam& p = *Selected();
    // Showing a partial writes its metallic bypass.
    const PartialSelectionView view = EditVoice([&] { return SelectPartial(p); });
    Bars& b = *m_bars;
    const auto bind = [](BarControl* bar, double* field) {
        if (bar) bar->Bind(field);
    };
    bind(b.detune, &p.m_detune);
    bind(b.duty, &p.m_duty);
    bind(b.ampEnvDepth, &p.m_oscVcaParam.m_envDepth);
    bind(b.cutoff, &p.m_vcfParam.m_offsetFreq);
    bind(b.biquadLevel1, &p.m_biquadLevel1);
    bind(b.biquadLevel2, &p.m_biquadLevel2);
    bind(b.vcfEnvDepth, &p.m_vcfParam.m_VCFFcEnv.m_envDepth);
    bind(b.resonance, &p.m_vcfParam.m_resonance);
    bind(b.velocityDepth, &p.m_vcfParam.m_velocityDepth);
    for (int k = 0; k < kPartialCount; ++k) bind(b.partialLevel[k], &m_voice->Partial(k)->m_partialLevel);
    bind(b.dcOffset, &m_voice->Partial(0)->m_amdModDCOffset);

    SendDlgItemMessageW(m_window, IDC_VE_TYPE, CB_SETCURSEL, static_cast<WPARAM>(view.type), 0);
    EnableWindow(GetDlgItem(m_window, IDC_VE_METALLIC), view.metallicEnabled);
    ShowNoteNumber();
    Check(m_window, IDC_VE_WAVE_SHAPING_THRU, view.waveShapingThru);
    Check(m_window, IDC_VE_VCF_THRU, view.vcfThru);
    Check(m_window, IDC_VE_PARALLEL, !view.serial);
    Check(m_window, IDC_VE_SERIAL, view.serial);
    Check(m_window, IDC_VE_BIQUAD1_THRU, view.biquad1Thru);
    Check(m_window, IDC_VE_BIQUAD2_THRU, view.biquad2Thru);
    EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD1_THRU), view.biquadThruEnabled);
    EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD2_THRU), view.biquadThruEnabled);
    SendDlgItemMessageW(m_window, IDC_VE_AMP_MOD_SOURCE, CB_SETCURSEL,
                        static_cast<WPARAM>(m_voice->Partial(0)->m_ampModSource), 0);
    if (m_editors.envelope) InvalidateRect(m_editors.envelope, nullptr, FALSE);
    InvalidateRect(m_window, nullptr, FALSE);
}

void VoiceEditDialog::ShowNoteNumber() { SetItemNumber(m_window, IDC_VE_NOTE, Selected()->gNoteNo); }

void VoiceEditDialog::StoreNoteNumber() {
    const int note = ParseNoteNumber(ItemText(m_window, IDC_VE_NOTE));
    EditVoice([&] { Selected()->gNoteNo = note; });
    ShowNoteNumber();
    if (m_editors.envelope) InvalidateRect(m_editors.envelope, nullptr, FALSE);
}

void VoiceEditDialog::CreateEnvelopeEditorWindow() {
    EnvelopeEditorServices envelope;
    envelope.kit = m_services.kit;
    envelope.slot = m_slot;
    envelope.voiceDialog = m_window;
    envelope.selected = [this] { return Selected(); };
    envelope.selectedIndex = [this] { return m_selected; };
    envelope.selectPartial = [this](int partial) { SelectPartialIndex(partial); };
    envelope.capture = &m_services.engine->Capture();
    envelope.waveMonitor = m_services.waveMonitor;
    envelope.observer = m_services.waveObserver;
    m_editors.envelope = CreateEnvelopeEditor(m_services.resources, envelope);
}

// Every envelope button shows Pitch above and VCA below.
void VoiceEditDialog::ShowEnvelopeEditor() {
    if (m_editors.envelope) SendMessageW(m_editors.envelope, kShowEnvelopeEditor, 0, 0);
}

void VoiceEditDialog::OnTypeChanged() {
    const int type = static_cast<int>(SendDlgItemMessageW(m_window, IDC_VE_TYPE, CB_GETCURSEL, 0, 0));
    const bool metallic = EditVoice([&] { return ApplyOscillatorType(*Selected(), type); });
    EnableWindow(GetDlgItem(m_window, IDC_VE_METALLIC), metallic);
    if (type == OSC_OFF && m_bars->partialLevel[m_selected]) m_bars->partialLevel[m_selected]->Refresh();
    InvalidateRect(m_window, nullptr, FALSE);
}

void VoiceEditDialog::OnSoloMute(int id) {
    if (id >= IDC_VE_SOLO1 && id < IDC_VE_SOLO1 + kPartialCount)
        m_soloMute.ClickSolo(id - IDC_VE_SOLO1);
    else
        m_soloMute.ClickMute(id - IDC_VE_MUTE1);
    EditVoice([&] { ApplyMuteFlags(m_soloMute, *m_voice); });
    for (int k = 0; k < kPartialCount; ++k) {
        InvalidateRect(GetDlgItem(m_window, IDC_VE_SOLO1 + k), nullptr, FALSE);
        InvalidateRect(GetDlgItem(m_window, IDC_VE_MUTE1 + k), nullptr, FALSE);
    }
}

// Writes the accepted velocity back to the field, so the number shown is the one the mixer gets
// from OnPlay and OnRepeatTick.
int VoiceEditDialog::ReadVelocity() {
    m_audition.velocity = AuditionVelocity(ItemText(m_window, IDC_VE_VELOCITY));
    SetItemNumber(m_window, IDC_VE_VELOCITY, m_audition.velocity);
    return m_audition.velocity;
}

// Two handles refer to one event: the dialog keeps `stop` in m_repeatStop and the thread gets a
// duplicate. Each side closes its own, so StopRepeatThread can signal and close without waiting
// for the thread. The event is manual-reset and stays set once signalled. On failure everything
// made so far is undone and m_repeatStop is left alone.
bool VoiceEditDialog::StartRepeatThread(int interval) {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!stop) return false;
    HANDLE threadStop = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), stop, GetCurrentProcess(), &threadStop, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        CloseHandle(stop);
        return false;
    }
    auto* block = new RepeatBlock{m_window, static_cast<DWORD>(interval), threadStop};
    // Counted before creation, because the thread may run to its end and count itself down before
    // CreateThread returns.
    g_repeatThreads.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &RepeatThread, block, 0, nullptr);
    if (!thread) {
        // No thread exists to take the block and its handle, so both are released here.
        g_repeatThreads.fetch_sub(1);
        CloseHandle(threadStop);
        delete block;
        CloseHandle(stop);
        return false;
    }
    CloseHandle(thread);  // the thread ends by itself
    m_repeatStop = stop;
    return true;
}

// Does not wait for the thread to end, and a tick may already be in the queue; OnRepeatTick drops
// it by m_repeatPlaying, which the callers clear. Calling it with nothing running does nothing.
void VoiceEditDialog::StopRepeatThread() {
    if (!m_repeatStop) return;
    SetEvent(m_repeatStop);
    CloseHandle(m_repeatStop);
    m_repeatStop = nullptr;
}

void VoiceEditDialog::OnPlay() {
    if (m_repeatPlaying) return;
    const int velocity = ReadVelocity();
    m_audition.duration = AuditionDuration(ItemText(m_window, IDC_VE_DURATION));
    SetItemNumber(m_window, IDC_VE_DURATION, m_audition.duration);
    KitMixer& mixer = m_services.engine->Mixer();
    if (Checked(m_window, IDC_VE_REPEAT)) {
        m_repeatPlaying = true;
        mixer.StopAllNotes();
        StopRepeatThread();
        if (!StartRepeatThread(m_audition.duration)) m_repeatPlaying = false;
    }
    const int source = static_cast<int>(SendDlgItemMessageW(m_window, IDC_VE_AMP_MOD_SOURCE, CB_GETCURSEL, 0, 0));
    if (source >= 0) EditVoice([&] { m_voice->Partial(0)->m_ampModSource = source; });
    m_services.engine->Capture().Arm(m_services.waveMonitor ? m_services.waveMonitor() : false);
    PublishVoice();
    mixer.NoteOn(m_slot, velocity);
}

void VoiceEditDialog::OnStop() {
    StopRepeatThread();
    m_services.engine->Mixer().NoteOff(m_slot);
    m_repeatPlaying = false;
}

void VoiceEditDialog::OnRepeatTick() {
    // A tick still queued from an audition that has been stopped is stale.
    if (!m_repeatPlaying || !Checked(m_window, IDC_VE_REPEAT)) return;
    Engine& engine = *m_services.engine;
    engine.Mixer().NoteOff(m_slot);
    engine.Capture().Clear();
    const PartialParam& p = *Selected();
    engine.CutoffTable().BuildCutoffRow(m_slot, m_selected, p.m_vcfParam.m_offsetFreq, p.m_vcfParam.m_velocityDepth);
    PublishVoice();
    engine.Mixer().NoteOn(m_slot, ReadVelocity());
}

void VoiceEditDialog::PlayDurationDown() {
    if (m_audition.held) return;
    m_audition.held = 1;
    m_audition.duration = AuditionDuration(ItemText(m_window, IDC_VE_DURATION));
    PublishVoice();
    m_services.engine->Mixer().NoteOn(m_slot, m_audition.velocity);
}

void VoiceEditDialog::PlayDurationUp() {
    if (!m_audition.held) return;
    m_audition.held = 0;
    m_services.engine->Mixer().NoteOff(m_slot);
}

void VoiceEditDialog::OnNameChanged() {
    std::wstring name = ItemText(m_window, IDC_VE_NAME);
    if (name.size() > static_cast<size_t>(kNameLimit)) name.resize(kNameLimit);
    {
        const Kit::Transaction edit(*m_services.kit, m_slot);
        m_voice->m_name = name;
    }
    if (m_services.showName) m_services.showName(m_slot, name);
}

void VoiceEditDialog::OnLoad() {
    std::wstring path;
    // Stands in when the services supply no file dialogs; it shows the system's own.
    VoiceEditFileDialogs fallback;
    VoiceEditFileDialogs& dialogs = m_services.fileDialogs ? *m_services.fileDialogs : fallback;
    if (!dialogs.AskOpenInstrument(m_window, path)) return;
    // Cancelling has already returned silently; only a confirmed but empty path gets the error
    // box.
    if (path.empty()) {
        FileNameError(m_window);
        return;
    }
    // The kit's view tears this dialog down before the voice is replaced and asks for a reopen
    // on the new one: nothing of this object may be touched after the call.
    KitFiles* files = m_services.files;
    const int slot = m_slot;
    if (files) files->loadParameterFile(slot, path);
}

void VoiceEditDialog::OnSave() {
    if (m_editors.envelope && IsWindowVisible(m_editors.envelope)) {
        ShowWindow(m_editors.envelope, SW_MINIMIZE);
        ShowWindow(m_editors.envelope, SW_HIDE);
    }
    std::wstring initialName;
    {
        const Kit::Reading reading(*m_services.kit);
        initialName = InstrumentFileStem(m_voice->m_name, m_slot);
    }
    std::wstring path;
    VoiceEditFileDialogs fallback;
    VoiceEditFileDialogs& dialogs = m_services.fileDialogs ? *m_services.fileDialogs : fallback;
    if (!dialogs.AskSaveInstrument(m_window, initialName, path)) return;
    if (path.empty()) {
        FileNameError(m_window);
        return;
    }
    if (m_services.files) m_services.files->saveInstrumentFile(m_slot, path);
}

void VoiceEditDialog::OnCopy() {
    int source = 0, destination = 0;
    if (!RunCopyPartialDialog(m_services.resources, m_window, source, destination)) return;
    {
        const Kit::Transaction edit(*m_services.kit, m_slot);
        copyPartial(*m_voice->Partial(destination), *m_voice->Partial(source));
    }
    RefreshAfterCopy();
}

void VoiceEditDialog::RefreshAfterCopy() {
    // The copy carried the source's mute flag; the buttons decide the flags.
    EditVoice([&] { ApplyMuteFlags(m_soloMute, *m_voice); });
    RefreshSelection();
}

void VoiceEditDialog::OnClose() {
    if (m_closing) return;
    m_closing = true;
    OnNameChanged();
    for (HWND* editor : {&m_editors.envelope, &m_editors.waveShaping, &m_editors.biquad, &m_editors.metallic}) {
        if (*editor && IsWindow(*editor)) DestroyWindow(*editor);
        *editor = nullptr;
    }
    if (m_audition.held) PlayDurationUp();
    m_services.engine->Mixer().NoteOff(m_slot);
    StopRepeatThread();
    m_repeatPlaying = false;
    m_audition.held = 0;
    m_services.auditions->For(m_voice->m_voiceNo, m_slot) = m_audition;
    PublishVoice();
    DestroyWindow(m_window);
}

void VoiceEditDialog::OnCommand(int id, int code, HWND control) {
    if (id >= IDC_VE_PARTIAL1 && id < IDC_VE_PARTIAL1 + kPartialCount) {
        if (code == BN_CLICKED) SelectPartialIndex(id - IDC_VE_PARTIAL1);
        return;
    }
    if ((id >= IDC_VE_SOLO1 && id < IDC_VE_SOLO1 + kPartialCount) ||
        (id >= IDC_VE_MUTE1 && id < IDC_VE_MUTE1 + kPartialCount)) {
        // Owner-drawn buttons report a quick second click as a double click: for a switch it is
        // one more press, so S or M clicked twice in a row ends where it began.
        if (code == BN_CLICKED || code == BN_DOUBLECLICKED) OnSoloMute(id);
        return;
    }
    PartialParam& p = *Selected();
    switch (id) {
    case IDOK:
        // "Close" of the File menu carries the id of Enter: only the menu's closes.
        if (code == 0 && !control) OnClose();
        return;
    case IDCANCEL:
        // Esc, through the dialog manager: the dialog closes as its close box closes it.
        OnClose();
        return;
    case IDC_VE_TYPE:
        if (code == CBN_SELCHANGE) OnTypeChanged();
        return;
    case IDC_VE_METALLIC:
        EditVoice([&] { p.m_metallic.m_bThru = 0; });
        if (m_editors.metallic) PostMessageW(m_editors.metallic, WM_COMMAND, ID_SHOW_METALLIC, 0);
        return;
    case IDC_VE_PARALLEL:
        EditVoice([&] { p.m_filterConnection = FILTER_PARALLEL; });
        EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD1_THRU), FALSE);
        EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD2_THRU), FALSE);
        return;
    case IDC_VE_SERIAL:
        EditVoice([&] { p.m_filterConnection = FILTER_SERIAL; });
        EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD1_THRU), TRUE);
        EnableWindow(GetDlgItem(m_window, IDC_VE_BIQUAD2_THRU), TRUE);
        Check(m_window, IDC_VE_BIQUAD1_THRU, p.m_biquad1.m_bThru);
        Check(m_window, IDC_VE_BIQUAD2_THRU, p.m_biquad2.m_bThru);
        return;
    case IDC_VE_BIQUAD1_THRU:
        EditVoice([&, thru = Checked(m_window, id)] { p.m_biquad1.m_bThru = thru; });
        return;
    case IDC_VE_BIQUAD2_THRU:
        EditVoice([&, thru = Checked(m_window, id)] { p.m_biquad2.m_bThru = thru; });
        return;
    case IDC_VE_VCF_THRU:
        EditVoice([&, thru = Checked(m_window, id)] { p.m_vcfParam.m_bThru = thru; });
        return;
    case IDC_VE_WAVE_SHAPING_THRU:
        EditVoice([&, thru = Checked(m_window, id)] { p.m_waveShaping.m_bThru = thru; });
        return;
    case IDC_VE_PARALLEL_BIQUAD1:
    case IDC_VE_SERIAL_BIQUAD1:
    case IDC_VE_PARALLEL_BIQUAD2:
    case IDC_VE_SERIAL_BIQUAD2: {
        const int biquad = id == IDC_VE_PARALLEL_BIQUAD1 || id == IDC_VE_SERIAL_BIQUAD1 ? 0 : 1;
        if (m_editors.biquad) PostMessageW(m_editors.biquad, WM_COMMAND, ID_SHOW_BIQUAD, biquad);
        return;
    }
    case IDC_VE_AMP_MOD_SOURCE:
        if (code == CBN_SELCHANGE) {
            const int source = static_cast<int>(SendDlgItemMessageW(m_window, id, CB_GETCURSEL, 0, 0));
            if (source >= 0) EditVoice([&] { m_voice->Partial(0)->m_ampModSource = source; });
        }
        return;
    case IDC_VE_NAME:
        if (code == EN_CHANGE) OnNameChanged();
        return;
    case IDC_VE_NOTE:
        if (code == EN_KILLFOCUS) StoreNoteNumber();
        return;
    case IDC_VE_PLAY:
        OnPlay();
        return;
    case IDC_VE_STOP:
        OnStop();
        return;
    case IDC_VE_PLAY_DURATION:
        ReadVelocity();
        return;
    case IDC_VE_REPEAT:
        m_audition.repeat = Checked(m_window, id) ? 1 : 0;
        return;
    case IDM_VE_LOAD:
        OnLoad();
        return;
    case IDM_VE_SAVE:
        OnSave();
        return;
    case IDM_VE_COPY:
        OnCopy();
        return;
    default:
        return;
    }
}

// The editor windows are owned by the dialog, which keeps them above it on Windows; Wine raises
// an owner over what it owns when the owner is clicked, and finishes that rise at a time of its
// own, after the activation messages. So after every rise of the dialog, and on a slow timer for
// the rises that come later, shown editors found below the dialog are put back above it, in the
// order they had among themselves, without taking the activation from the dialog.
namespace {
constexpr UINT_PTR kRaiseEditorsTimer = 0x5649;
constexpr UINT kRaiseEditorsCheckMs = 250;
}  // namespace

void VoiceEditDialog::RaiseEditors() {
    std::vector<HWND> shown;
    bool below = false;  // whether a shown editor lies below the dialog
    bool dialogSeen = false;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == m_window) dialogSeen = true;
        for (HWND editor : {m_editors.envelope, m_editors.waveShaping, m_editors.biquad, m_editors.metallic})
            if (w == editor && IsWindowVisible(editor)) {
                shown.push_back(editor);
                below |= dialogSeen;
            }
    }
    if (!below) return;
    // From the lowest to the highest: each goes to the top, so the highest ends up there again.
    // Wine's desktop can leave the dialog's picture where a raised editor now lies: each is
    // painted again, frame and all.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        RedrawWindow(*it, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

INT_PTR VoiceEditDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) PostMessageW(m_window, kRaiseEditorsMessage, 0, 0);
        return FALSE;
    case WM_WINDOWPOSCHANGED:
        if (!(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER))
            PostMessageW(m_window, kRaiseEditorsMessage, 0, 0);
        return FALSE;
    case kRaiseEditorsMessage:
        RaiseEditors();
        SetTimer(m_window, kRaiseEditorsTimer, kRaiseEditorsCheckMs, nullptr);  // it repeats
        return TRUE;
    case WM_TIMER:
        if (wParam != kRaiseEditorsTimer) return FALSE;
        RaiseEditors();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_VE_NOTE_SPIN && header->code == UDN_DELTAPOS) {
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            EditVoice([&] { Selected()->gNoteNo = StepNoteNumber(Selected()->gNoteNo, change->iDelta); });
            ShowNoteNumber();
            if (m_editors.envelope) InvalidateRect(m_editors.envelope, nullptr, FALSE);
            SetWindowLongPtrW(m_window, DWLP_MSGRESULT, TRUE);  // the control keeps no position of its own
            return TRUE;
        }
        return FALSE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const int id = static_cast<int>(item.CtlID);
        if (id >= IDC_VE_SOLO1 && id < IDC_VE_SOLO1 + kPartialCount) {
            DrawSoloMuteButton(item, SoloMuteButton::Solo, m_soloMute.SoloLit(id - IDC_VE_SOLO1));
            return TRUE;
        }
        if (id >= IDC_VE_MUTE1 && id < IDC_VE_MUTE1 + kPartialCount) {
            DrawSoloMuteButton(item, SoloMuteButton::Mute, m_soloMute.MuteLit(id - IDC_VE_MUTE1));
            return TRUE;
        }
        return FALSE;
    }
    case kRepeatTickMessage:
        OnRepeatTick();
        return TRUE;
    case DM_GETDEFID:
        // Enter with the focus on no button would click the default button, whose id is the File
        // menu's Close: name a default button that does not exist, so that Enter closes nothing.
        SetWindowLongPtrW(m_window, DWLP_MSGRESULT, MAKELONG(kNoDefaultButton, DC_HASDEFID));
        return TRUE;
    case WM_CLOSE:
        OnClose();
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- Copy Partial Parameter ----

namespace {

// Lives on the stack of RunCopyPartialDialog, which is enough because the modal dialog ends before
// that function returns.
struct CopyChoice {
    int source = 0, destination = 0;
};

INT_PTR CALLBACK CopyPartialProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        for (int id : {IDC_COPY_PARTIAL_SOURCE, IDC_COPY_PARTIAL_DESTINATION}) {
            // "P1" is item 0, so the list position read on OK is already the partial index.
            for (int k = 1; k <= kPartialCount; ++k)
                SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>((L"P" + std::to_wstring(k)).c_str()));
            SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
        }
        // Topmost like the metallic dialog, which could otherwise lie over it.
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* choice = reinterpret_cast<CopyChoice*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // The choices are read before EndDialog, while the lists still exist.
            choice->source = static_cast<int>(SendDlgItemMessageW(dialog, IDC_COPY_PARTIAL_SOURCE, CB_GETCURSEL, 0, 0));
            choice->destination =
                static_cast<int>(SendDlgItemMessageW(dialog, IDC_COPY_PARTIAL_DESTINATION, CB_GETCURSEL, 0, 0));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// Returns false on cancel, on a dialog that could not be created and on a list without a
// selection, which reads as -1; `source` and `destination` are then left unchanged. Choosing P3
// and P1 gives 2 and 0.
bool RunCopyPartialDialog(HINSTANCE resources, HWND owner, int& source, int& destination) {
    CopyChoice choice;
    const INT_PTR result = DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_COPY_PARTIAL), owner, &CopyPartialProc,
                                           reinterpret_cast<LPARAM>(&choice));
    if (result != IDOK || choice.source < 0 || choice.source >= kPartialCount || choice.destination < 0 ||
        choice.destination >= kPartialCount)
        return false;
    source = choice.source;
    destination = choice.destination;
    return true;
}

bool PlaceEditorWindow(HWND editor, ScreenPoint wanted, HWND voiceDialog, HWND insertAfter, UINT flags) {
    return PlaceNearAnchor(editor, wanted, voiceDialog, ScreenRectOf(GetDlgItem(voiceDialog, IDC_VE_PLAY)),
                           insertAfter, flags);
}

// ---- The main window's side ----

VoiceEditorHost::VoiceEditorHost(VoiceEditServices services) : m_services(std::move(services)) {
    // Replaces whatever table the caller passed. The table belongs to the host, so audition
    // settings survive from one dialog to the next, and the host must outlive the dialog and stay
    // at its address.
    m_services.auditions = &m_auditions;
}

// Closing here, before the members are destroyed, matters because OnClose still writes into
// m_auditions.
VoiceEditorHost::~VoiceEditorHost() { CloseEditor(); }

void VoiceEditorHost::OpenEditor(int slot) {
    if (m_dialog) CloseEditor();
    VoiceEditDialog* dialog = VoiceEditDialog::Create(m_services, slot, [this] { m_dialog = nullptr; });
    if (!dialog) return;
    m_dialog = dialog;
    // Below the main window, but wholly on the main window's screen even when that leaves it over
    // the main window.
    if (m_services.mainWindow)
        PlaceInsideWorkArea(dialog->Handle(), Below(ScreenRectOf(m_services.mainWindow)), m_services.mainWindow,
                            nullptr, SWP_NOZORDER);
    ShowWindow(dialog->Handle(), SW_SHOW);
}

void VoiceEditorHost::CloseEditor() {
    if (!m_dialog) return;
    // Kept in a local, because the object behind m_dialog is normally gone when SendMessageW
    // returns.
    HWND window = m_dialog->Handle();
    SendMessageW(window, WM_CLOSE, 0, 0);
    // After a complete close the callback has cleared m_dialog and this is skipped. It destroys a
    // window that WM_CLOSE left standing, as when OnClose was already running.
    if (m_dialog && IsWindow(window)) DestroyWindow(window);
    m_dialog = nullptr;
}

void VoiceEditorHost::PostReopen() {
    // Posted, so the main window handles it from its message loop and not inside the current call.
    if (m_services.mainWindow) PostMessageW(m_services.mainWindow, kReopenEditorNotice, 0, 0);
}
