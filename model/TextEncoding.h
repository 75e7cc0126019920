// Conversions between the program's wide text and the byte encodings of its files: UTF-8 for
// the strings inside instrument archives, code page 932 (Shift_JIS, the encoding of the
// "japanese" locale) for kit files. Each conversion is explicit so that the file bytes never
// depend on the locale the process happens to run in.
#pragma once

#include <string>

std::string EncodeUtf8(const std::wstring& text);
// False for bytes that are not well-formed UTF-8 (overlong forms, surrogates, truncated
// sequences, values above U+10FFFF); text is then unspecified.
bool DecodeUtf8(const std::string& bytes, std::wstring& text);

// False when a character has no code page 932 form (nothing is substituted).
bool EncodeCodePage932(const std::wstring& text, std::string& bytes);
// False for byte sequences that are not valid code page 932.
bool DecodeCodePage932(const std::string& bytes, std::wstring& text);
