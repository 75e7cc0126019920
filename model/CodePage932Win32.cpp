// Code page 932 through the Windows conversion functions, independent of the thread's locale.
#include "model/TextEncoding.h"

#include <windows.h>

namespace {
constexpr UINT kCodePage = 932;
}

bool EncodeCodePage932(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    // The API returns 0 for failure and rejects a zero length, so empty text has to be answered
    // before the call.
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    // This first call only measures. With an explicit length no terminator is counted, and the
    // flag forbids replacing a character by a lookalike.
    const int length = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    // A character without a counterpart would be swapped for a default one; the flag turns that
    // into a failure.
    if (length <= 0 || usedDefault) return false;
    bytes.resize(static_cast<size_t>(length));
    usedDefault = FALSE;
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &bytes[0],
                        length, nullptr, &usedDefault);
    return !usedDefault;
}

bool DecodeCodePage932(const std::string& bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty()) return true;
    // Without MB_ERR_INVALID_CHARS, malformed bytes would not make the call fail.
    const int length = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, 0);
    if (length <= 0) return false;
    text.resize(static_cast<size_t>(length));
    MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return true;
}
