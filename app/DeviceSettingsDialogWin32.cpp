/*
 * Fills a modal dialog from the current settings and MIDI ports, and on OK gathers its controls
 * into one DeviceChoices for ApplyDeviceChoices to judge and apply. The context pointer arrives as
 * the dialog's creation parameter and is kept in DWLP_USER, where the handlers fetch it, so
 * WM_INITDIALOG has to store it first. Choosing another output path only refills the output list;
 * the settings wait for OK. The ASIO buttons are the exception: they put the selected driver's
 * name into the settings for the length of one call. ProgramDeviceDialog binds all this to the
 * audio system's own settings and device lists.
 */
#include "app/DeviceSettingsDialogWin32.h"

#include "app/AsioDialogsWin32.h"
#include "audio/AudioSystemWin32.h"
#include "midi/MidiPorts.h"
#include "resources/resource.h"
#include "ui/DialogTextWin32.h"

#include <commctrl.h>

#include <array>

namespace {

// ShowOutputsOf enables or disables these as a group, so another button meant for ASIO alone needs
// its id here as well as a case in DeviceSettingsProc.
constexpr int kAsioButtons[] = {IDC_DEVICE_DISP_INFO, IDC_DEVICE_LINE_SETTING, IDC_DEVICE_CONTROL_PANEL};

// Usable only after WM_INITDIALOG has stored the pointer: until then DWLP_USER holds zero. The
// context belongs to the caller of RunDeviceSettingsDialog.
DeviceDialogContext& ContextOf(HWND dialog) {
    return *reinterpret_cast<DeviceDialogContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Emptying the list also drops its selection, so a Select has to follow every refill. Callers
// select by index into the vector they passed, which holds as long as the control keeps the order
// of insertion.
void FillList(HWND dialog, int id, const std::vector<std::wstring>& entries) {
    SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : entries)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

// The hint entry of a MIDI list is marked in its item data: its text is no port's name.
constexpr LPARAM kNotAPort = 1;

void FillMidiList(HWND dialog, int id, const std::vector<MidiListEntry>& entries) {
    SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const MidiListEntry& entry : entries) {
        const LRESULT index = SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.m_text.c_str()));
        // A negative answer (CB_ERR or CB_ERRSPACE) means the entry was not added, and there is no
        // item to mark.
        if (index >= 0) SendDlgItemMessageW(dialog, id, CB_SETITEMDATA, index, entry.m_isPort ? 0 : kNotAPort);
    }
}

// An entry of -1 clears the selection.
void Select(HWND dialog, int id, int entry) { SendDlgItemMessageW(dialog, id, CB_SETCURSEL, entry, 0); }

// The selected entry's text; empty with no selection.
std::wstring SelectedText(HWND dialog, int id, bool* chosen = nullptr) {
    const LRESULT entry = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    // Lets the caller tell "nothing selected" from a selected entry whose text is empty, as both
    // return an empty string.
    if (chosen) *chosen = entry != CB_ERR;
    if (entry == CB_ERR) return {};
    const LRESULT length = SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, entry, 0);
    if (length == CB_ERR) return {};
    // CB_GETLBTEXTLEN does not count the terminating null that CB_GETLBTEXT writes: a name of 4
    // characters needs room for 5, and the resize below cuts the string back to 4.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The port a MIDI list's selection names; empty for none and for the hint entry.
std::wstring SelectedPort(HWND dialog, int id) {
    const LRESULT entry = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    if (entry != CB_ERR && SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, entry, 0) == kNotAPort) return {};
    return SelectedText(dialog, id);
}

// The output list for one path, returned as shown; the ASIO buttons work only while ASIO is chosen.
std::vector<std::wstring> ShowOutputsOf(HWND dialog, OutputMode mode) {
    DeviceDialogContext& context = ContextOf(dialog);
    // Calling an empty std::function would throw, so a context without a device source gives an
    // empty list.
    std::vector<std::wstring> devices = context.devices ? context.devices(mode) : std::vector<std::wstring>();
    FillList(dialog, IDC_DEVICE_OUTPUT, devices);
    for (int id : kAsioButtons) EnableWindow(GetDlgItem(dialog, id), mode == OutputMode::Asio);
    return devices;
}

// A mode that is neither ASIO nor WASAPI falls to the DirectSound button, so the dialog opens with
// one path checked.
int RadioOf(OutputMode mode) {
    switch (mode) {
    case OutputMode::Asio: return IDC_DEVICE_ASIO;
    case OutputMode::Wasapi: return IDC_DEVICE_WASAPI;
    default: return IDC_DEVICE_DIRECTSOUND;
    }
}

// Only reads the settings. Each list is filled before its selection is set, as CB_SETCURSEL can
// only choose an entry that is already there.
void Initialise(HWND dialog) {
    DeviceDialogContext& context = ContextOf(dialog);
    const Settings& settings = *context.settings;
    const std::vector<MidiListEntry> inputs = MidiListEntries(context.ports->InputNames());
    const std::vector<MidiListEntry> outputs = MidiListEntries(context.ports->OutputNames());
    FillMidiList(dialog, IDC_DEVICE_MIDI_IN, inputs);
    FillMidiList(dialog, IDC_DEVICE_MIDI_OUT, outputs);

    const OutputMode mode = OutputModeFromSetting(settings.m_audio.m_mode);
    const std::vector<std::wstring> devices = ShowOutputsOf(dialog, mode);
    // CheckRadioButton clears the other buttons whose ids lie between the two ends, so the ASIO
    // button's id must stay inside that range. Checking by code sends no BN_CLICKED, so
    // ChooseOutputPath does not run and reset the list to its first entry.
    CheckRadioButton(dialog, IDC_DEVICE_DIRECTSOUND, IDC_DEVICE_WASAPI, RadioOf(mode));
    Select(dialog, IDC_DEVICE_OUTPUT, SelectEntryForName(devices, settings.m_audio.m_output));

    SetDlgItemTextW(dialog, IDC_DEVICE_BUFFER_SIZE, std::to_wstring(settings.m_audio.m_bufferCount).c_str());
    SendDlgItemMessageW(dialog, IDC_DEVICE_BUFFER_SPIN, UDM_SETRANGE32, kMinimumBlockSize, kMaxRenderFrames);
    CheckDlgButton(dialog, IDC_DEVICE_EXCLUSIVE, settings.m_audio.m_exclMode ? BST_CHECKED : BST_UNCHECKED);

    Select(dialog, IDC_DEVICE_MIDI_IN, InitialMidiEntry(inputs, settings.m_midi.m_in));
    std::vector<std::wstring> channels;
    // Entries 0 to 15 stand for channels 1 to 16 and entry 16 for OMNI: channel 10 is entry 9.
    // ChannelEntryFor and m_channelEntry count in these entries, so the order here must match
    // theirs.
    for (int channel = 1; channel <= 16; ++channel) channels.push_back(std::to_wstring(channel));
    channels.push_back(L"OMNI");
    FillList(dialog, IDC_DEVICE_MIDI_CHANNEL, channels);
    Select(dialog, IDC_DEVICE_MIDI_CHANNEL, ChannelEntryFor(settings.m_midi));
    Select(dialog, IDC_DEVICE_MIDI_OUT, InitialMidiEntry(outputs, settings.m_midi.m_out));
}

// The saved device name belongs to the saved path, so the new list starts at its first entry. If
// the path has no devices nothing is selected, and Ok then passes on m_outputChosen as false.
void ChooseOutputPath(HWND dialog, OutputMode mode) {
    ShowOutputsOf(dialog, mode);
    Select(dialog, IDC_DEVICE_OUTPUT, 0);
}

// The driver's panels open on the driver chosen in the list; `Output` is what it was afterwards.
void AsioButton(HWND dialog, int button) {
    DeviceDialogContext& context = ContextOf(dialog);
    if (!context.asioButton) return;
    std::wstring& output = context.settings->m_audio.m_output;
    // The button's action reads the driver's name from the settings, so the selected name takes
    // the saved one's place during the call and is put back afterwards. Otherwise a later Cancel
    // would leave another device in the settings. With no selection the saved name is used as it
    // stands.
    const std::wstring saved = output;
    bool chosen = false;
    const std::wstring driver = SelectedText(dialog, IDC_DEVICE_OUTPUT, &chosen);
    if (chosen) output = driver;
    context.asioButton(dialog, button, output);
    output = saved;
}

void Ok(HWND dialog) {
    DeviceDialogContext& context = ContextOf(dialog);
    DeviceChoices choices;
    // The saved mode stands if none of the three buttons is checked.
    choices.m_mode = OutputModeFromSetting(context.settings->m_audio.m_mode);
    if (IsDlgButtonChecked(dialog, IDC_DEVICE_DIRECTSOUND) == BST_CHECKED) choices.m_mode = OutputMode::DirectSound;
    if (IsDlgButtonChecked(dialog, IDC_DEVICE_WASAPI) == BST_CHECKED) choices.m_mode = OutputMode::Wasapi;
    if (IsDlgButtonChecked(dialog, IDC_DEVICE_ASIO) == BST_CHECKED) choices.m_mode = OutputMode::Asio;
    choices.m_output = SelectedText(dialog, IDC_DEVICE_OUTPUT, &choices.m_outputChosen);
    // Handed on as typed; this function does not parse or limit it.
    choices.m_blockSize = ItemText(dialog, IDC_DEVICE_BUFFER_SIZE);
    choices.m_exclusive = IsDlgButtonChecked(dialog, IDC_DEVICE_EXCLUSIVE) == BST_CHECKED;
    choices.m_midiIn = SelectedPort(dialog, IDC_DEVICE_MIDI_IN);
    choices.m_midiOut = SelectedPort(dialog, IDC_DEVICE_MIDI_OUT);
    const LRESULT channel = SendDlgItemMessageW(dialog, IDC_DEVICE_MIDI_CHANNEL, CB_GETCURSEL, 0, 0);
    // With no channel selected, the entry of the saved channel is sent, so OK keeps it.
    choices.m_channelEntry = channel == CB_ERR ? ChannelEntryFor(context.settings->m_midi) : static_cast<int>(channel);
    // Any other result leaves the dialog open with the user's entries still in it.
    if (ApplyDeviceChoices(choices, *context.settings, *context.ports, dialog) == DeviceChoicesResult::Applied)
        EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK DeviceSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Has to come before Initialise, whose first step is to fetch the context from this slot.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        Initialise(dialog);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_DEVICE_BUFFER_SPIN && header->code == UDN_DELTAPOS) {
            const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
            // The step starts from the text in the box at this moment, so a number just typed
            // counts, and the result goes back as text.
            SetDlgItemTextW(dialog, IDC_DEVICE_BUFFER_SIZE,
                            StepBlockSize(ItemText(dialog, IDC_DEVICE_BUFFER_SIZE), change->iDelta).c_str());
            // A dialog procedure's own return value only says that the message was handled; the
            // answer to UDN_DELTAPOS goes through DWLP_MSGRESULT, where nonzero refuses the
            // control's change of position.
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);  // the box holds the value, not the control
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEVICE_DIRECTSOUND:
        case IDC_DEVICE_ASIO:
        case IDC_DEVICE_WASAPI:
            // Other notifications under these ids must not refill the list, as that would lose the
            // device the user has selected.
            if (HIWORD(wParam) == BN_CLICKED) {
                const int id = LOWORD(wParam);
                ChooseOutputPath(dialog, id == IDC_DEVICE_ASIO     ? OutputMode::Asio
                                         : id == IDC_DEVICE_WASAPI ? OutputMode::Wasapi
                                                                   : OutputMode::DirectSound);
            }
            return TRUE;
        case IDC_DEVICE_DISP_INFO:
        case IDC_DEVICE_LINE_SETTING:
        case IDC_DEVICE_CONTROL_PANEL:
            AsioButton(dialog, LOWORD(wParam));
            return TRUE;
        case IDOK:
            Ok(dialog);
            return TRUE;
        case IDCANCEL:
            // The lists and boxes need no undoing, as their contents reach the settings only
            // through Ok.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// Initialise and Ok use both pointers unchecked, so a context lacking either is refused here with
// the same answer as Cancel. A dialog that cannot be created makes DialogBoxParamW return 0 or -1,
// which also gives false.
bool RunDeviceSettingsDialog(HINSTANCE instance, HWND owner, DeviceDialogContext& context) {
    if (!context.settings || !context.ports) return false;
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_DEVICE_SETTINGS), owner, &DeviceSettingsProc,
                           reinterpret_cast<LPARAM>(&context)) == IDOK;
}

bool ProgramDeviceDialog::Run(void* owner) {
    DeviceDialogContext context;
    // The audio system's live settings, not a copy: what Ok applies is in force there at once. The
    // local context and the captured `this` suffice because the dialog is modal and ends before
    // Run returns.
    context.settings = &m_audio.m_settings;
    context.ports = &m_ports;
    context.devices = [this](OutputMode mode) { return m_audio.ListDevices(mode); };
    // The dialog has set `Output` to the chosen driver for the button's run.
    context.asioButton = [this](HWND dialog, int button, const std::wstring&) {
        RunAsioButton(m_instance, dialog, button, m_audio.m_asio, m_audio.m_settings.m_audio);
    };
    return RunDeviceSettingsDialog(m_instance, static_cast<HWND>(owner), context);
}
