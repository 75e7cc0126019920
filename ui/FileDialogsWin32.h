// The program's common file dialogs. Each returns true with the chosen path in `path`, or false
// (path untouched) when the user cancels or the dialog fails. `owner` is the owner window (a
// window handle) or null. GUI thread.
#pragma once

#include <string>

// Open a kit file: "*.allprm" or any file, which must exist.
bool AskOpenKitPath(void* owner, std::wstring& path);
// Name a WAV file to save: "*.wav" or any file; ".wav" is added when no extension is typed.
bool AskSaveWavePath(void* owner, std::wstring& path);
