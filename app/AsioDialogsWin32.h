// The ASIO driver's dialogs and the Device dialog's three ASIO buttons: "ASIO Informations"
// (template 1001) shows what the host learnt of the driver; "ASIO Line Settings" (template
// 1002) routes the engine's left and right channels to the driver's outputs.
#pragma once

#include "audio/AsioOutputWin32.h"

#include <windows.h>

// GUI thread. The information dialog's text: one line per value, each ending with "\r\n".
std::wstring AsioInformationText(const AsioDriverRecord& record);

// GUI thread. Modal; OK closes it.
void RunAsioInformationDialog(HINSTANCE instance, HWND owner, const AsioDriverRecord& record);

// GUI thread. Modal, one column per created output. A click takes effect at once (the next
// buffer switch); OK ends with IDOK, Cancel with IDCANCEL without undoing the clicks.
INT_PTR RunAsioLineSettingsDialog(HINSTANCE instance, HWND owner, AsioLineMap& lines, int outputs);

// GUI thread, while output is stopped. One of the Device dialog's buttons (its control id) on
// the driver `settings.m_output` names: open ASIO, the button's action on the loaded driver
// ("ASIO Driver : Could not Open" / "Error" when none could be loaded), close with the short
// pause.
void RunAsioButton(HINSTANCE instance, HWND dialog, int button, AsioOutput& asio, OutputSettings& settings);
