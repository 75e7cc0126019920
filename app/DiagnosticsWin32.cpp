#include "app/DiagnosticsWin32.h"

#include <windows.h>

unsigned int MessageBoxSink::StyleFor(const UserMessage& message) {
    unsigned int style = 0;
    switch (message.buttons) {
    case MessageButtons::Ok: style |= MB_OK; break;
    case MessageButtons::OkCancel: style |= MB_OKCANCEL; break;
    case MessageButtons::YesNo: style |= MB_YESNO; break;
    case MessageButtons::YesNoCancel: style |= MB_YESNOCANCEL; break;
    }
    switch (message.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
    case MessageIcon::Warning: style |= MB_ICONWARNING; break;
    case MessageIcon::Error: style |= MB_ICONERROR; break;
    case MessageIcon::Question: style |= MB_ICONQUESTION; break;
    }
    // A box without an owner would leave every window of the program usable behind it (a modeless
    // editor could start another load inside this one): task-modal disables them all.
    if (message.taskModal || !message.owner) style |= MB_TASKMODAL;
    return style;
}

MessageResult MessageBoxSink::Show(const UserMessage& message) {
    int answer = MessageBoxW(static_cast<HWND>(message.owner), message.text.c_str(), message.caption.c_str(),
                             StyleFor(message));
    switch (answer) {
    case IDYES: return MessageResult::Yes;
    case IDNO: return MessageResult::No;
    case IDCANCEL: return MessageResult::Cancel;
    default: return MessageResult::Ok;
    }
}

void OutputDebugStringSink::Write(const std::string& line) {
    // Traces are UTF-8; the wide call keeps non-ASCII names readable in a debugger.
    int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), n);
    OutputDebugStringW(wide.c_str());
}
