/*
 * Converts what the dialogs' controls hold into values for the audition records and the voice's
 * objects, and the metallic values back into text. Most readers here never refuse input: bad text
 * falls back to a default or is limited to a range. TakeMetallicForm is the exception, since it
 * rejects a bad count before it writes anything. The partial and mute functions work directly on
 * the objects passed in, so their effect is immediate and nothing needs to be committed
 * afterwards.
 */
#include "editors/VoiceEditRules.h"

#include "model/Diagnostics.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

// The leading integer of text, as the dialog's integer reads take it: optional blanks and sign,
// then digits; no digits gives 0. Saturates instead of overflowing.
long long LeadingInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    // The limit is applied after each digit, so the next multiplication by ten stays near 1.1e13,
    // far inside 64 bits. Digits beyond that are still consumed but no longer change the result.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 1LL << 40);
    return negative ? -value : value;
}

std::wstring Format(const wchar_t* format, double value) {
    wchar_t buffer[64] = {};
    std::swprintf(buffer, 64, format, value);
    return buffer;
}

// A decimal number at the start of text; no number gives 0.
double DecimalNumber(const std::wstring& text) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    const double value = std::wcstod(begin, &end);
    // Text after the number is ignored, so "12.5x" gives 12.5.
    return end == begin ? 0.0 : value;
}

// A whole number and nothing else (blanks around it allowed); false for anything else.
bool WholeNumber(const std::wstring& text, long long& value) {
    size_t i = 0, n = text.size();
    while (i < n && std::iswspace(text[i])) ++i;
    while (n > i && std::iswspace(text[n - 1])) --n;
    if (i < n && text[i] == L'+') ++i;
    // A lone "+" ends here with nothing left. Nine digits at most keep the sum small, so even
    // zero-padded text of ten digits is refused. A minus sign fails the digit check below.
    if (i == n || n - i > 9) return false;
    value = 0;
    for (; i < n; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        value = value * 10 + (text[i] - L'0');
    }
    return true;
}

}  // namespace

int AuditionVelocity(const std::wstring& text) {
    const long long value = LeadingInteger(text);
    return value <= 0 || value > kLoudestVelocity ? kLoudestVelocity : static_cast<int>(value);
}

int AuditionDuration(const std::wstring& text) {
    const long long value = LeadingInteger(text);
    // The upper limit comes before the cast because the saturated reading of 2^40 does not fit an
    // int.
    return value < kShortestAuditionMs ? kShortestAuditionMs : static_cast<int>(std::min<long long>(value, 0x7fffffff));
}

int AuditionSettings::RecordIndex(int voiceNo, int editedSlot) {
    // The voice's own number wins over the slot: a voice made for slot 3 and edited in slot 5 uses
    // record 3.
    if (voiceNo >= 0 && voiceNo < kSlotCount) return voiceNo;
    return editedSlot >= 0 && editedSlot < kSlotCount ? editedSlot : 0;
}

AuditionRecord& AuditionSettings::For(int voiceNo, int editedSlot) {
    return m_records[static_cast<size_t>(RecordIndex(voiceNo, editedSlot))];
}

int StepNoteNumber(int note, int positionChange) {
    const int next = positionChange < 0 ? note + 1 : note - 1;
    return std::clamp(next, kLowestNote, kHighestNote);
}

int ParseNoteNumber(const std::wstring& text) {
    long long value = 0;
    // Unlike LeadingInteger this skips no blanks and takes no sign, so " 60" gives 0 and "60.5"
    // gives 60. The cap of 1000 only has to lie above the highest note: "99999" reaches 1000 and
    // is then limited to 127.
    for (size_t i = 0; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 1000);
    return static_cast<int>(std::clamp<long long>(value, kLowestNote, kHighestNote));
}

bool NoteNumberCharAccepted(wchar_t c) {
    constexpr wchar_t kBackspace = 8, kTab = 9, kEnter = 13, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24;
    return (c >= L'0' && c <= L'9') || c == L'.' || c == kBackspace || c == kTab || c == kEnter || c == kCtrlC ||
           c == kCtrlV || c == kCtrlX;
}

bool ApplyOscillatorType(PartialParam& partial, int type) {
    if (type < 0 || type >= kOscillatorTypeCount) return false;
    // The previous level is not kept, so choosing another type afterwards leaves the partial at
    // level 0.
    if (type == OSC_OFF) partial.m_partialLevel = 0.0;
    const bool metallic = type == OSC_METALLIC;
    partial.m_metallic.m_bThru = metallic ? 0 : 1;
    partial.m_type = static_cast<OscillatorType>(type);
    return metallic;
}

PartialSelectionView SelectPartial(PartialParam& partial) {
    PartialSelectionView view;
    view.type = partial.m_type;
    view.metallicEnabled = partial.m_type == OSC_METALLIC;
    // Selecting therefore writes to the partial: its stored type decides, whatever THRU value it
    // carried before.
    partial.m_metallic.m_bThru = view.metallicEnabled ? 0 : 1;
    view.serial = partial.m_filterConnection == FILTER_SERIAL;
    view.biquadThruEnabled = view.serial;
    view.biquad1Thru = partial.m_biquad1.m_bThru;
    view.biquad2Thru = partial.m_biquad2.m_bThru;
    view.vcfThru = partial.m_vcfParam.m_bThru;
    view.waveShapingThru = partial.m_waveShaping.m_bThru;
    return view;
}

void ApplyMuteFlags(const SoloMuteModel& model, VoiceParam& voice) {
    for (int k = 0; k < kPartialCount; ++k) voice.Partial(k)->m_mute = model.MuteFlag(k);
}

void LoadMuteRecords(SoloMuteModel& model, const VoiceParam& voice) {
    // The array has kPartials elements and the loop fills kPartialCount of them, so the two
    // constants must agree.
    std::array<int, SoloMuteModel::kPartials> flags{};
    for (int k = 0; k < kPartialCount; ++k) flags[static_cast<size_t>(k)] = voice.Partial(k)->m_mute;
    model.LoadFromMuteFlags(flags);
}

MetallicForm FormatMetallic(const MetallicParam& metallic) {
    MetallicForm form;
    form.frequencyH = Format(L"%.2f", metallic.m_freqencyH);
    form.frequencyL = Format(L"%.2f", metallic.m_freqencyL);
    form.duty = Format(L"%.3f", metallic.m_duty);
    form.count = std::to_wstring(metallic.m_num);
    return form;
}

bool TakeMetallicForm(const MetallicForm& form, MetallicParam& metallic, void* owner) {
    long long count = 0;
    // The count is checked before the first assignment, so a refused form leaves every metallic
    // value as it was.
    if (!WholeNumber(form.count, count) || count < kFewestMetallicOscillators || count > kMostMetallicOscillators) {
        ShowUserMessage(L"Metallic N Error : 1 <= N <= 32", L"Message Box", MessageIcon::Error, MessageButtons::Ok,
                        owner);
        return false;
    }
    metallic.m_freqencyH = DecimalNumber(form.frequencyH);
    metallic.m_freqencyL = DecimalNumber(form.frequencyL);
    metallic.m_duty = DecimalNumber(form.duty);
    metallic.m_num = static_cast<int>(count);
    metallic.m_bVandraSet = false;
    return true;
}
