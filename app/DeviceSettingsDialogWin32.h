// "Device Settings" (template 1000): the output path and device, the block size, exclusive mode,
// the ASIO driver's own panels, and the MIDI ports and input channel.
#pragma once

#include "app/AppController.h"
#include "audio/DeviceSettingsForm.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class AudioSystem;
class MidiPorts;

// What the dialog works on; every member outlives the dialog.
struct DeviceDialogContext {
    Settings* settings = nullptr;
    MidiPorts* ports = nullptr;
    // The device names of one output path, in the system's order.
    std::function<std::vector<std::wstring>(OutputMode)> devices;
    // "DispInfo", "Line Setting" or "Control Panel" (the button's id) on the named ASIO driver;
    // none: the buttons do nothing.
    std::function<void(HWND dialog, int button, const std::wstring& driver)> asioButton;
};

// GUI thread, while output is stopped. Modal. True when OK applied the choices to the settings
// (and reopened the MIDI ports that changed); false on Cancel, with nothing changed.
bool RunDeviceSettingsDialog(HINSTANCE instance, HWND owner, DeviceDialogContext& context);

// The program's "Device ..." dialog over its audio system (the settings and the paths' device
// lists) and its MIDI ports.
class ProgramDeviceDialog : public DeviceDialog {
public:
    ProgramDeviceDialog(HINSTANCE instance, AudioSystem& audio, MidiPorts& ports)
        : m_instance(instance), m_audio(audio), m_ports(ports) {}
    bool Run(void* owner) override;

private:
    HINSTANCE m_instance;
    AudioSystem& m_audio;
    MidiPorts& m_ports;
};
