/*
 * Moves voices, mixer values and play rules between the kit and its files, and tells the view and
 * the engine controls what changed. Loads follow one order: read and check, ask about unsaved
 * edits, then change the kit, so a refusal up to that point leaves it as it was. A kit load sets
 * notes, levels, pans and rules first and then runs every usable line through LoadParameterFile,
 * with m_insideKitLoad silencing the inner questions and titles. A kit save commits the instrument
 * files, then the kit file, then the rules file. RememberKit sets the baseline that
 * HasUnsavedChanges compares with, so it is called only where the kit may count as saved.
 */
#include "model/KitFiles.h"

#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/InstrumentArchive.h"
#include "model/KitRulesFile.h"
#include "model/ParameterDrum.h"
#include "model/TextEncoding.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

namespace {

const wchar_t* const kCaption = L"Message Box";

// Every message of a file operation is task-modal: while it is up, no window of the program can
// start another load or save inside this one.
void ShowFileError(const std::wstring& text) {
    UserMessage message{text, kCaption, MessageIcon::Error, MessageButtons::Ok, nullptr};
    message.taskModal = true;
    ShowUserMessage(message);
}

// Only a to z are folded, so the test does not depend on the locale. A dot in a folder name does
// no harm: for "a.b/kick" the text after the last dot is "b/kick", which does not match.
bool HasParameterFileExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return extension == L".PRM";
}

// Used to compare file stems, because Windows treats names that differ only in case as the same
// file.
std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Windows reserves these names whatever extension follows, so only the part before the first dot
// counts: "con.kick" is as unusable as "CON". COM and LPT match with one digit from 1 to 9.
bool IsDeviceName(const std::wstring& stem) {
    std::wstring base = stem.substr(0, stem.find(L'.'));
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* name : kNames)
        if (base == name) return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

std::wstring NotKitFileMessage(const std::wstring& path) {
    return Quoted(path) + L" is not a kit file: nothing was loaded.";
}

// One message for all the lines a kit load skipped: the first few numbers and how many in all,
// so that a damaged file costs the user one box, not one per line.
std::wstring UnreadableLinesMessage(const std::wstring& path, const std::vector<size_t>& numbers) {
    constexpr size_t kListed = 5;
    if (numbers.size() == 1)
        return L"Read Error : line " + std::to_wstring(numbers.front()) + L" of " + Quoted(path) +
               L" cannot be read and was skipped.";
    std::wstring text = L"Read Error : " + std::to_wstring(numbers.size()) + L" lines of " + Quoted(path) +
                        L" cannot be read and were skipped: lines ";
    for (size_t i = 0; i < numbers.size() && i < kListed; ++i) text += (i ? L", " : L"") + std::to_wstring(numbers[i]);
    // With seven bad lines, the first five numbers are listed and "and 2 more" follows.
    if (numbers.size() > kListed) text += L" and " + std::to_wstring(numbers.size() - kListed) + L" more";
    return text + L".";
}

// The play rules of the kit file at kitPath: every slot's defaults when no rules file lies
// beside it; the defaults too, and in message the words that say so, when its rules file cannot
// be read. A bad rules file costs the kit its rules, never the kit itself.
KitPlayRules ReadRulesBeside(const std::wstring& kitPath, std::wstring& message) {
    // Value-initialized, so every early return hands back defaults. The failure path at the end
    // returns a new object and does not depend on what the parser left here.
    KitPlayRules rules{};
    const std::wstring rulesPath = KitRulesPath(kitPath);
    if (!FileExists(rulesPath)) return rules;
    KitRulesError error;
    std::ifstream in(PathFromWide(rulesPath), std::ios::binary);
    if (!in.is_open()) {
        error = {0, L"the file cannot be opened"};
    } else {
        // One byte past the limit is enough to tell the reader the file is too large.
        std::string bytes(kMaxKitRulesFileBytes + 1, '\0');
        in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
        // Cut to what was really read, so the padding zeros never reach the parser. A file over
        // the limit keeps the one extra byte and fails the parser's size check.
        bytes.resize(static_cast<size_t>(in.gcount()));
        if (ParseKitRules(bytes, rules, error)) return rules;
    }
    const std::wstring where = error.line > 0 ? L"line " + std::to_wstring(error.line) + L": " : L"";
    message = L"The play rules in " + Quoted(rulesPath) + L" could not be read (" + where + error.reason +
              L"). Every instrument plays with the default rules.";
    return KitPlayRules{};
}

}  // namespace

// The steps depend on their order: trimming can empty the name or uncover a device name, so both
// tests come after it. "Kick/1. " becomes "Kick_1", "CON " becomes "_CON", and "..." in slot 2
// becomes "Inst3".
std::wstring InstrumentFileStem(const std::wstring& name, int slot) {
    std::wstring stem;
    for (wchar_t c : name) {
        // The comma is legal in file names but separates the fields of a kit line, so ParseKitLine
        // would cut the name in two there.
        const bool unsafe = c < 0x20 || c == 0x7F || std::wstring(L"\\/:*?\"<>|,").find(c) != std::wstring::npos;
        stem += unsafe ? L'_' : c;
    }
    while (!stem.empty() && (stem.back() == L'.' || stem.back() == L' ')) stem.pop_back();
    if (stem.empty()) return L"Inst" + std::to_wstring(slot + 1);
    if (IsDeviceName(stem)) stem.insert(0, L"_");
    return stem;
}

std::wstring KitWindowTitle(const std::wstring& path) {
    return L"ZovUraravE : " + FileNameOf(path);
}

// The kit as handed over becomes the first baseline; without it there would be nothing meaningful
// to compare edits with.
KitFiles::KitFiles(Kit& kit, KitView& view, InstrumentControls& controls)
    : m_kit(kit), m_view(view), m_controls(controls) {
    RememberKit();
}

void KitFiles::StartMixerOver() {
    m_controls.SetMasterLevel(1.0);
    m_kit.ResetMixerValues();
}

bool AskToSaveChanges(const std::function<bool()>& saveAll) {
    UserMessage question{L"The kit has unsaved changes. Save them first?", L"Vandra", MessageIcon::Question,
                         MessageButtons::YesNoCancel, nullptr};
    question.taskModal = true;
    switch (ShowUserMessage(question)) {
    // Without a saveAll function, "Yes" counts as not saved, and the caller must not go on.
    case MessageResult::Yes: return saveAll && saveAll();
    case MessageResult::No: return true;
    default: return false;
    }
}

bool KitFiles::MayDiscardKit() { return !HasUnsavedChanges() || m_view.MayDiscardChanges(-1); }

// Gives the kit a voice of its own: the loaded one belongs to the archive's objects, which
// LoadParameterFile releases when it returns. The copy is finished and its histories cleared
// before the kit receives it. The controls and the pad are refreshed only if the kit took the
// voice.
bool KitFiles::TakeInstrument(int slot, const VoiceParam& loaded) {
    auto voice = std::make_unique<VoiceParam>();
    copyVoice(*voice, loaded);
    ClearHistories(*voice);
    if (!m_kit.ReplaceVoice(slot, std::move(voice))) return false;
    m_controls.RefreshInstrument(slot);
    m_view.RefreshPad(slot);
    return true;
}

bool KitFiles::loadParameterFile(int slot, const std::wstring& path) { return LoadParameterFile(slot, path, false); }

bool KitFiles::loadParameterFileStartingMixerOver(int slot, const std::wstring& path) {
    return LoadParameterFile(slot, path, true);
}

// Everything that can refuse the file comes before the first change to the kit: opening,
// extension, archive, voices and finally the user's answer. From StartMixerOver on there is no
// failing return, which is what lets callers treat false as "nothing changed".
bool KitFiles::LoadParameterFile(int slot, const std::wstring& path, bool startMixerOver) {
    std::ifstream in(PathFromWide(path), std::ios::binary);
    if (!in.is_open()) {
        ShowFileError(L"File Not Existance: " + path);
        return false;
    }
    if (!HasParameterFileExtension(path)) {
        ShowFileError(L"File Name Error!!");
        return false;
    }
    ParameterDrum drum;
    std::string error;
    if (!ReadParameterArchive(in, drum, error)) {
        DebugTrace("%s: %s\n", NarrowForTrace(path).c_str(), error.c_str());
        ShowFileError(L"File Read Error!!");
        return false;
    }
    // The drum itself lives on the stack, so the deleter frees only the objects the archive
    // created for it. It runs on every later return, including the refusals, and the voices must
    // not be used after that.
    std::unique_ptr<ParameterDrum, void (*)(ParameterDrum*)> release(&drum, [](ParameterDrum* d) { ReleaseLoadedObjects(*d); });
    // Stands in when the archive holds no voice list, so the checks below need no null test of
    // their own.
    const std::vector<VoiceParam*> none;
    const std::vector<VoiceParam*>& voices = drum.VoiceParam ? *drum.VoiceParam : none;
    const bool anyMissing = std::find(voices.begin(), voices.end(), nullptr) != voices.end();
    const bool wholeKit = drum.type == L"ALL";
    const bool metallic = drum.type == L"METALLIC";
    // A whole kit must hold all sixteen voices, an instrument file its voice and a real slot;
    // anything less is refused before the kit is touched.
    const bool usable = wholeKit ? voices.size() == static_cast<size_t>(kSlotCount) && !anyMissing
                        : metallic ? true
                                   : !voices.empty() && voices.front() && slot >= 0 && slot < kSlotCount;
    if (!usable) {
        DebugTrace("%s: no usable voice for slot %d\n", NarrowForTrace(path).c_str(), slot);
        ShowFileError(L"File Read Error!!");
        return false;
    }
    // A kit load has already asked once for the whole kit, and asking again for each of its lines
    // could stop it halfway.
    if (!m_insideKitLoad) {
        const bool mixerLost = startMixerOver && m_changes.MixerChanged(m_kit);
        // A "METALLIC" file replaces no voice, so only lost mixer values can raise the question
        // for it. The short circuit also keeps its possible slot -1 away from SlotChanged.
        const bool edited = wholeKit ? HasUnsavedChanges() : !metallic && m_changes.SlotChanged(m_kit, slot);
        // Mixer values belong to all slots, so losing them asks about the whole kit (-1) even when
        // only one voice is being replaced.
        if ((edited || mixerLost) && !m_view.MayDiscardChanges(wholeKit || mixerLost ? -1 : slot)) return false;
    }
    if (startMixerOver) StartMixerOver();
    if (wholeKit || metallic) {
        if (wholeKit) {
            m_view.VoicesReplacing(-1);
            for (int i = 0; i < kSlotCount; ++i) TakeInstrument(i, *voices[static_cast<size_t>(i)]);
        }
        {
            // The braces end this transaction before the view is called back. The voices above
            // went in through TakeInstrument, outside it.
            const Kit::Transaction edit(m_kit, Kit::kAllSlots);
            m_kit.ManualOffsetNote = drum.ManualOffsetNote;
            m_kit.m_noiseGenerator = std::make_unique<NoiseGeneratorParam>();
        }
        if (wholeKit) {
            m_view.VoicesReplaced(-1);
            // Only a whole-kit file moves the baseline. After a single instrument the kit is still
            // compared with what was last loaded or saved as a whole.
            RememberKit();
        }
    } else {
        m_view.VoicesReplacing(slot);
        TakeInstrument(slot, *voices.front());
        m_view.VoicesReplaced(slot);
    }
    if (!m_insideKitLoad) m_view.SetTitle(KitWindowTitle(path));
    return true;
}

// Works on a copy of the voice, so no transaction is open while the file is written. The drum and
// its list only point at that local copy, which must outlive the write. saveKitFile calls this for
// each checked slot, after giving the voice its new name.
bool KitFiles::saveInstrumentFile(int slot, const std::wstring& path) {
    VoiceParam copy;
    if (!m_kit.CopyVoice(slot, copy)) return false;
    std::vector<VoiceParam*> voices{&copy};
    ParameterDrum drum;
    drum.type = InstrumentCode[static_cast<size_t>(slot)];
    drum.ManualOffsetNote = false;
    drum.VoiceParam = &voices;
    PendingFile file(PathFromWide(path), std::ios::out | std::ios::trunc);
    // The order matters: Commit is reached only if the file opened and the archive was written
    // completely, so a failed write does not replace an existing file.
    if (!file.IsOpen() || !WriteParameterArchive(file.Stream(), drum) || !file.Commit()) {
        ShowFileError(L"File Write Error!!");
        return false;
    }
    // Writing raised the cutoff offsets below 10 Hz of the copy; the kit's voice follows.
    const Kit::Transaction edit(m_kit, slot);
    if (VoiceParam* voice = m_kit.Voice(slot)) {
        for (int k = 0; k < kPartialCount; ++k)
            voice->Partial(k)->m_vcfParam.m_offsetFreq = copy.Partial(k)->m_vcfParam.m_offsetFreq;
    }
    return true;
}

// Takes a slot counted from 0 that the caller has already checked, since it indexes arrays
// directly. A line giving level 127 and pan 64 stores 1.0 and 0.5. The stores are relaxed: each
// value is whole by itself, but another thread may briefly see the new note with the old level.
void KitFiles::ApplyKitLine(int slot, const KitLine& line) {
    const auto index = static_cast<size_t>(slot);
    SlotSettings& settings = m_kit.m_slots[index];
    settings.note.store(line.note.value_or(DefaultNoteMap[index]), std::memory_order_relaxed);
    settings.level.store(LevelFromKitValue(line.level), std::memory_order_relaxed);
    settings.pan.store(PanFromKitValue(line.pan), std::memory_order_relaxed);
}

bool KitFiles::ReadKitFile(const std::wstring& path, KitFileContent& content) {
    // Binary mode hands over the bytes unchanged; DecodeKitLines removes the carriage returns
    // itself.
    std::ifstream in(PathFromWide(path), std::ios::binary);
    if (!in.is_open()) {
        ShowFileError(L"File Open Error!!");
        return false;
    }
    content = ParseKitFile(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // An empty file or one with only blank lines gets its own message; IsKitFileContent would
    // refuse it too, but as something that is not a kit file.
    if (content.lines.empty() && content.unreadable.empty()) {
        ShowFileError(L"Read Error : No Inst.");
        return false;
    }
    if (!IsKitFileContent(content)) {
        ShowFileError(NotKitFileMessage(path));
        return false;
    }
    return true;
}

bool KitFiles::loadKitFile(const std::wstring& path) {
    KitFileContent content;
    if (!ReadKitFile(path, content)) return false;
    if (HasUnsavedChanges()) {
        if (!m_view.MayDiscardChanges(-1)) return false;
        // The question may have saved over this very file: what loads is what it holds now.
        if (!ReadKitFile(path, content)) return false;
    }
    // Clears the flag on every way out, including the return after a failed instrument file. A
    // flag left set would silence the unsaved-changes question for all later loads.
    struct InsideKitLoad {
        bool& flag;
        ~InsideKitLoad() { flag = false; }
    } inside{m_insideKitLoad};
    m_insideKitLoad = true;
    std::wstring rulesMessage;
    const KitPlayRules rules = ReadRulesBeside(path, rulesMessage);
    m_view.CloseVoiceEditor();
    // Note map and mixer go back to their defaults before the lines are applied, so a slot the
    // file does not mention keeps nothing of the previous kit. If two lines name the same slot,
    // the later one wins, both here and when the instrument files load below.
    m_kit.ResetNoteMap();
    StartMixerOver();
    for (const KitLine& line : content.lines)
        if (line.slotNumber >= 1 && line.slotNumber <= kSlotCount) ApplyKitLine(line.slotNumber - 1, line);
    SetPlayRules(m_kit, rules);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotSettings& settings = m_kit.m_slots[static_cast<size_t>(slot)];
        m_view.ShowInstrumentControls(slot, settings.level.load(std::memory_order_relaxed),
                                      settings.pan.load(std::memory_order_relaxed));
    }
    m_view.ShowNoteNumbers();
    m_view.SetTitle(KitWindowTitle(path));
    // Messages wait until the notes, levels, pans and title are in place, so the window behind the
    // box already shows the new kit.
    if (!content.unreadable.empty()) ShowFileError(UnreadableLinesMessage(path, content.unreadable));
    if (!rulesMessage.empty()) ShowFileError(rulesMessage);
    const std::wstring folder = FolderOf(path);
    for (const KitLine& line : content.lines) {
        // A slot number outside 1..16 costs one message for that line and the loop goes on, unlike
        // an instrument file that fails, which ends the load.
        if (line.slotNumber > kSlotCount) {
            ShowFileError(L"Read Error : Inst.No. Over16");
        } else if (line.slotNumber < 1) {
            // The mixer must not start over here: passing true would wipe the levels and pans just
            // taken from the kit lines.
            ShowFileError(L"Read Error : Inst.No. Under1");
        } else if (!LoadParameterFile(line.slotNumber - 1, folder + line.fileName, false)) {
            // A kit half loaded is in no file: it stays unsaved, and closing asks.
            return false;
        }
    }
    RememberKit();
    return true;
}

// Works in two passes over the slots. The first checks every name and builds the kit text in
// memory; the second renames the voices and writes their files. The kit file is opened and filled
// between them but committed only afterwards, so a newly committed kit file names only instrument
// files that were written.
bool KitFiles::saveKitFile(const KitSaveRequest& request) {
    if (request.path.empty()) {
        ShowFileError(L"Error : No filename!!");
        return false;
    }
    // Every name is checked before anything is written: two slots must not share one file, and
    // the kit file's encoding must be able to hold each file name.
    std::array<std::wstring, kSlotCount> stems;
    std::wstring text;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto index = static_cast<size_t>(slot);
        if (!request.checked[index]) continue;
        stems[index] = InstrumentFileStem(request.names[index], slot);
        for (int earlier = 0; earlier < slot; ++earlier) {
            const auto e = static_cast<size_t>(earlier);
            // "Snare" in slot 2 and "snare" in slot 5 are refused here. Unchecked slots are passed
            // over, because their stems stay empty and no file is written for them.
            if (request.checked[e] && LowerCase(stems[e]) == LowerCase(stems[index])) {
                ShowFileError(L"Error : Same file name Inst. " + std::to_wstring(earlier + 1) + L" / Inst. " +
                              std::to_wstring(slot + 1));
                return false;
            }
        }
        std::string encoded;
        // Only the result counts; the encoded bytes are dropped. Since each stem passes here and
        // the rest of a kit line is ASCII, the conversion of the whole text below needs no check.
        if (!EncodeCodePage932(stems[index], encoded)) {
            ShowFileError(L"Error : Inst. " + std::to_wstring(slot + 1) + L" name cannot be written to a kit file");
            return false;
        }
        const SlotSettings& settings = m_kit.m_slots[index];
        text += FormatKitLine(slot, stems[index] + L".prm", settings.note.load(std::memory_order_relaxed),
                              settings.level.load(std::memory_order_relaxed), settings.pan.load(std::memory_order_relaxed)) +
                L"\n";
    }
    std::string bytes;
    EncodeCodePage932(text, bytes);
    // Text mode: each line ends with the platform's line end.
    PendingFile kitFile(PathFromWide(request.path), std::ios::out | std::ios::trunc);
    if (!kitFile.IsOpen()) {
        ShowFileError(L"File Open Error!!");
        return false;
    }
    kitFile.Stream() << bytes;
    const std::wstring folder = FolderOf(request.path);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto index = static_cast<size_t>(slot);
        if (!request.checked[index]) continue;
        {
            // The name is set before the voice is saved so that the instrument file carries it.
            // The braces end the transaction before the pad refresh and before saveInstrumentFile,
            // which opens its own.
            const Kit::Transaction edit(m_kit, slot);
            if (VoiceParam* voice = m_kit.Voice(slot)) voice->m_name = request.names[index];
        }
        m_view.RefreshPad(slot);
        // Returning here leaves the kit file uncommitted, but instrument files already saved for
        // earlier slots stay written.
        if (!saveInstrumentFile(slot, folder + stems[index] + L".prm")) return false;
    }
    if (!kitFile.Commit()) {
        ShowFileError(L"File Write Error!!");
        return false;
    }
    // The rules file follows the kit file it belongs to; should it fail, the kit file just written
    // stays, the old rules file (if any) is untouched, and the kit still counts as unsaved.
    const std::wstring rulesPath = KitRulesPath(request.path);
    if (!WriteKitRulesFile(PathFromWide(rulesPath), PlayRulesOf(m_kit))) {
        ShowFileError(L"File Write Error!! The kit is saved, but its play rules could not be written to " +
                      Quoted(rulesPath) + L".");
        return false;
    }
    RememberKit();
    return true;
}

// Unlike TakeInstrument, this copies into the destination's existing voice object instead of
// putting a new one in its place. Both voices are checked before the view hears of the change, so
// VoicesReplacing is always followed by VoicesReplaced.
bool KitFiles::copyInstrument(int source, int destination) {
    if (!m_kit.Voice(source) || !m_kit.Voice(destination)) return false;
    m_view.VoicesReplacing(destination);
    {
        const Kit::Transaction edit(m_kit, destination);
        copyVoice(*m_kit.Voice(destination), *m_kit.Voice(source));
    }
    m_view.VoicesReplaced(destination);
    m_controls.RefreshInstrument(destination);
    m_view.RefreshPad(destination);
    return true;
}

bool KitFiles::loadStartupKit() { return loadStartupKit(ProgramFolder()); }

bool KitFiles::loadStartupKit(const std::wstring& programFolder) {
    // The built-in kit is set up by now: it is what a fresh start has, nothing to save.
    RememberKit();
    const std::wstring path = programFolder + L"default.allprm";
    // An empty folder would leave a bare file name, which would be looked up in the current
    // directory instead of beside the program.
    if (programFolder.empty() || !FileExists(path)) return false;
    return loadKitFile(path);
}
