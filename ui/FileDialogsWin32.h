// The program's common file dialogs. Each returns true with the chosen path in `path`, or false
// (path untouched) when the user cancels or the dialog fails. `owner` is the owner window (a
// window handle) or null. GUI thread.
#pragma once

#include <string>

// Open a kit file: "*.allprm" or any file, which must exist.
bool AskOpenKitPath(void* owner, std::wstring& path);
// Name a WAV file to save: "*.wav" or any file; ".wav" is added when no extension is typed.
bool AskSaveWavePath(void* owner, std::wstring& path);
// Name a kit file to save: "*.allprm"; ".allprm" is added when no extension is typed; asks
// before an existing file is replaced.
bool AskSaveKitPath(void* owner, std::wstring& path);
// Open an instrument file: "*.prm", which must exist.
bool AskOpenInstrumentPath(void* owner, std::wstring& path);
// Name an instrument file to save: "*.prm", starting with initialName; ".prm" is added when no
// extension is typed; asks before an existing file is replaced.
bool AskSaveInstrumentPath(void* owner, const std::wstring& initialName, std::wstring& path);
// The shell's folder browser ("フォルダの選択"): a typed folder name is validated, only
// file-system folders can be chosen, the status line shows the selected folder's path. True
// with the folder in `folder`.
bool AskFolder(void* owner, std::wstring& folder);
// The browser's answer to a typed name that is not a folder: the name itself as the message
// (never as a format), the edit box cleared, the browser kept open (the result it returns).
int RejectTypedFolderName(void* browser, const std::wstring& typed);
