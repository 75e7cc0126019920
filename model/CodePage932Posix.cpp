// Code page 932 through the C library's iconv (glibc knows it as "CP932").
#include "model/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// Converts all of `in` or fails; iconv refuses characters it cannot represent (no substitution).
bool Convert(const char* to, const char* from, const char* in, size_t inBytes, std::vector<char>& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four output bytes for each input byte cover one wide character per byte, and the extra 16
    // keep the buffer from being empty when the input is.
    out.assign(inBytes * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inBytes, &outPtr, &outLeft);
    // Leftover input counts as failure. The second call, without input, writes whatever sequence
    // is needed to return to the initial shift state.
    const bool ok = result != static_cast<size_t>(-1) && inBytes == 0 &&
                    iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // Cuts the unused tail: 3 ASCII bytes decoded to 4-byte wide characters use 12 of 28 bytes.
    out.resize(out.size() - outLeft);
    return ok;
}

}  // namespace

bool EncodeCodePage932(const std::wstring& text, std::string& bytes) {
    std::vector<char> out;
    if (!Convert("CP932", "WCHAR_T", reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), out))
        return false;
    // Reached only after a full conversion, so a failure leaves the caller's string as it was.
    bytes.assign(out.begin(), out.end());
    return true;
}

bool DecodeCodePage932(const std::string& bytes, std::wstring& text) {
    std::vector<char> out;
    if (!Convert("WCHAR_T", "CP932", bytes.data(), bytes.size(), out)) return false;
    text.assign(reinterpret_cast<const wchar_t*>(out.data()), out.size() / sizeof(wchar_t));
    return true;
}
