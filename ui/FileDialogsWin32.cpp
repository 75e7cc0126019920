#include "ui/FileDialogsWin32.h"

#include <windows.h>
#include <commdlg.h>

#include <vector>

namespace {

// Filters are pairs of texts, each ending in a null, the list in an extra one.
const wchar_t kKitFilter[] = L"Parameters File(*.allprm)\0*.allprm\0すべてのファイル(*.*)\0*.*\0";
const wchar_t kWaveFilter[] = L"Wave File(*.wav)\0*.wav\0すべてのファイル(*.*)\0*.*\0";

enum class DialogKind { Open, Save };

bool AskPath(DialogKind kind, void* owner, const wchar_t* filter, const wchar_t* defaultExtension, DWORD flags,
             std::wstring& path) {
    std::vector<wchar_t> file(MAX_PATH, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = static_cast<HWND>(owner);
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrDefExt = defaultExtension;
    ofn.Flags = flags;
    const BOOL chosen = kind == DialogKind::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    if (!chosen) return false;
    path.assign(file.data());
    return true;
}

}  // namespace

bool AskOpenKitPath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Open, owner, kKitFilter, L"allprm", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, path);
}

bool AskSaveWavePath(void* owner, std::wstring& path) {
    return AskPath(DialogKind::Save, owner, kWaveFilter, L"wav", OFN_HIDEREADONLY, path);
}
