/*
 * Loads and saves instrument files and whole kits, and tells the controls and the view what
 * changed. A kit load applies the notes, levels and pans of its lines first and then sends each
 * named file through loadParameterFile; a kit save checks all names, writes the instrument files
 * and commits the kit file last. m_changes holds the state that counts as saved, and
 * m_askBeforeReplacing keeps a kit load from asking again for each instrument. Message boxes and
 * file access stay outside the kit lock.
 */
#include "model/KitFiles.h"

#include "model/Diagnostics.h"
#include "model/FileSystem.h"
#include "model/InstrumentArchive.h"
#include "model/ParameterDrum.h"
#include "model/TextEncoding.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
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

// Looks from the last dot on and folds only a..z, so "kick.Prm" passes and "kick.prm.bak" does
// not.
bool HasParameterFileExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return extension == L".PRM";
}

std::wstring LowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

bool IsDeviceName(const std::wstring& stem) {
    // Windows reserves these names with an extension too, so only the part before the first dot
    // counts: "con.old" is tested as "CON".
    std::wstring base = stem.substr(0, stem.find(L'.'));
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* name : kNames)
        if (base == name) return true;
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

// Replaces characters first, then trims the end, then looks at what is left: "Kick/1." becomes
// "Kick_1", "..." in slot 0 becomes "Inst1", and "CON" becomes "_CON". The comma is replaced as
// well because ParseKitLine splits a kit line at it.
std::wstring InstrumentFileStem(const std::wstring& name, int slot) {
    std::wstring stem;
    for (wchar_t c : name) {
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

KitFiles::KitFiles(Kit& kit, KitView& view, InstrumentControls& controls)
    : m_kit(kit), m_view(view), m_controls(controls) {
    // Gives the comparison a starting point; against the empty initial fingerprints, every filled
    // slot would look edited.
    m_changes.Remember(m_kit);
}

// True means the caller may go on: the changes were saved or given up. Cancel, a failed save and
// an empty saveAll all give false.
bool AskToSaveChanges(const std::function<bool()>& saveAll) {
    UserMessage question{L"The kit has unsaved changes. Save them first?", L"Vandra", MessageIcon::Question,
                         MessageButtons::YesNoCancel, nullptr};
    question.taskModal = true;
    switch (ShowUserMessage(question)) {
    case MessageResult::Yes: return saveAll && saveAll();
    case MessageResult::No: return true;
    default: return false;
    }
}

// The view is asked only when something changed; -1 stands for the whole kit.
bool KitFiles::MayDiscardKit() { return !m_changes.Changed(m_kit) || m_view.MayDiscardChanges(-1); }

// Builds a separate voice and clears its histories before ReplaceVoice puts it into the kit, so
// the loaded objects still belong to the drum and are freed with it. The controls and the pad are
// refreshed only after the swap, when they can find the new voice.
bool KitFiles::TakeInstrument(int slot, const VoiceParam& loaded) {
    auto voice = std::make_unique<VoiceParam>();
    copyVoice(*voice, loaded);
    ClearHistories(*voice);
    if (!m_kit.ReplaceVoice(slot, std::move(voice))) return false;
    m_controls.RefreshInstrument(slot);
    m_view.RefreshPad(slot);
    return true;
}

bool KitFiles::loadParameterFile(int slot, const std::wstring& path) {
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
    // Frees what the archive created on every return from here on. The drum itself is a local, so
    // the deleter releases only the objects it points to; a failed read has already freed its own.
    std::unique_ptr<ParameterDrum, void (*)(ParameterDrum*)> release(&drum, [](ParameterDrum* d) { ReleaseLoadedObjects(*d); });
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
    // Off while loadKitFile runs, which has already asked for the whole kit. The question comes
    // after the file proved usable, so a damaged file never makes the user decide about edits.
    if (m_askBeforeReplacing) {
        const bool edited = wholeKit ? m_changes.Changed(m_kit) : !metallic && m_changes.SlotChanged(m_kit, slot);
        if (edited && !m_view.MayDiscardChanges(wholeKit ? -1 : slot)) return false;
    }
    if (wholeKit || metallic) {
        if (wholeKit) {
            m_view.VoicesReplacing(-1);
            for (int i = 0; i < kSlotCount; ++i) TakeInstrument(i, *voices[static_cast<size_t>(i)]);
        }
        {
            std::lock_guard<KitLock> hold(m_kit.m_lock);
            m_kit.ManualOffsetNote = drum.ManualOffsetNote;
            // The kit gets a fresh default generator; the one read from the archive goes away with
            // the drum.
            m_kit.m_noiseGenerator = std::make_unique<NoiseGeneratorParam>();
        }
        if (wholeKit) {
            m_view.VoicesReplaced(-1);
            // Only a whole kit resets the comparison. After a single instrument load, the slot
            // counts as changed if its voice differs from the remembered one.
            m_changes.Remember(m_kit);
        }
    } else {
        m_view.VoicesReplacing(slot);
        TakeInstrument(slot, *voices.front());
        m_view.VoicesReplaced(slot);
    }
    m_view.SetTitle(KitWindowTitle(path));
    return true;
}

bool KitFiles::saveInstrumentFile(int slot, const std::wstring& path) {
    // The archive is written from a copy, so the kit lock is not held during file access.
    VoiceParam copy;
    if (!m_kit.CopyVoice(slot, copy)) return false;
    std::vector<VoiceParam*> voices{&copy};
    ParameterDrum drum;
    drum.type = InstrumentCode[static_cast<size_t>(slot)];
    drum.ManualOffsetNote = false;
    // Points at the local copy, so this drum must not be given to ReleaseLoadedObjects.
    drum.VoiceParam = &voices;
    PendingFile file(PathFromWide(path), std::ios::out | std::ios::trunc);
    // Evaluated left to right: Commit is reached only when the file opened and the archive was
    // written whole.
    if (!file.IsOpen() || !WriteParameterArchive(file.Stream(), drum) || !file.Commit()) {
        ShowFileError(L"File Write Error!!");
        return false;
    }
    // Writing raised the cutoff offsets below 10 Hz of the copy; the kit's voice follows.
    std::lock_guard<KitLock> hold(m_kit.m_lock);
    if (VoiceParam* voice = m_kit.Voice(slot)) {
        for (int k = 0; k < kPartialCount; ++k)
            voice->Partial(k)->m_vcfParam.m_offsetFreq = copy.Partial(k)->m_vcfParam.m_offsetFreq;
    }
    return true;
}

// The slot must be 0..15, as it indexes the note map unchecked; loadKitFile tests the number
// before calling.
void KitFiles::ApplyKitLine(int slot, const KitLine& line) {
    const auto index = static_cast<size_t>(slot);
    m_kit.NoteMap[index].store(line.note.value_or(DefaultNoteMap[index]), std::memory_order_relaxed);
    const double level = LevelFromKitValue(line.level);
    const double pan = PanFromKitValue(line.pan);
    m_controls.SetInstrumentLevel(slot, level);
    m_controls.SetInstrumentPan(slot, pan);
    m_view.ShowInstrumentControls(slot, level, pan);
}

bool KitFiles::loadKitFile(const std::wstring& path) {
    std::ifstream in(PathFromWide(path), std::ios::binary);
    if (!in.is_open()) {
        ShowFileError(L"File Open Error!!");
        return false;
    }
    if (m_changes.Changed(m_kit)) {
        // The file stays closed while the question (and perhaps a save over this very file) runs.
        in.close();
        if (!m_view.MayDiscardChanges(-1)) return false;
        in.open(PathFromWide(path), std::ios::binary);
        if (!in.is_open()) {
            ShowFileError(L"File Open Error!!");
            return false;
        }
    }
    // Whatever the load does from here on, the kit it leaves is what counts as loaded.
    struct Settle {
        KitFiles& files;
        // Runs on every return below, including one after a failed instrument file, so the
        // questions are always switched on again.
        ~Settle() {
            files.m_askBeforeReplacing = true;
            files.m_changes.Remember(files.m_kit);
        }
    } settle{*this};
    m_askBeforeReplacing = false;
    m_view.CloseVoiceEditor();
    // Slots that the kit file does not name end up with their default notes, but keep their
    // voices, levels and pans.
    m_kit.ResetNoteMap();
    const std::wstring folder = FolderOf(path);
    std::vector<std::wstring> lines;
    std::vector<bool> undecodable;
    DecodeKitLines(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), lines,
                   undecodable);
    in.close();
    std::vector<KitLine> instruments;
    std::vector<size_t> unreadable;
    // First pass: notes, levels and pans of all lines are applied before any instrument file is
    // opened, so they stand even if a file then fails. When a slot is named twice, the later line
    // wins.
    for (size_t i = 0; i < lines.size(); ++i) {
        KitLine line;
        const KitLineKind kind = undecodable[i] ? KitLineKind::Unreadable : ParseKitLine(lines[i], line);
        if (kind == KitLineKind::Unreadable) unreadable.push_back(i + 1);
        if (kind != KitLineKind::Instrument) continue;
        if (line.slotNumber >= 1 && line.slotNumber <= kSlotCount) ApplyKitLine(line.slotNumber - 1, line);
        // Numbers outside 1..16 are kept too, so that the second pass can report them; they do not
        // stop the load.
        instruments.push_back(line);
    }
    m_view.ShowNoteNumbers();
    for (size_t number : unreadable) ShowFileError(L"Read Error : Line " + std::to_wstring(number));
    if (instruments.empty()) {
        ShowFileError(L"Read Error : No Inst.");
        // The note map has been reset by now, while the voices are as before.
        return true;
    }
    for (const KitLine& line : instruments) {
        if (line.slotNumber > kSlotCount) {
            ShowFileError(L"Read Error : Inst.No. Over16");
        } else if (line.slotNumber < 1) {
            ShowFileError(L"Read Error : Inst.No. Under1");
        } else if (!loadParameterFile(line.slotNumber - 1, folder + line.fileName)) {
            // Ends the load at the first file that fails; slots loaded earlier keep their new
            // voices.
            return false;
        }
    }
    return true;
}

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
            // Compared without regard to case, as Windows file names are, and after cleaning:
            // "Kick" clashes with "KICK", and "A/B" with "A:B", since both become "A_B".
            if (request.checked[e] && LowerCase(stems[e]) == LowerCase(stems[index])) {
                ShowFileError(L"Error : Same file name Inst. " + std::to_wstring(earlier + 1) + L" / Inst. " +
                              std::to_wstring(slot + 1));
                return false;
            }
        }
        std::string encoded;
        // Only the result matters; the encoded stem itself is dropped.
        if (!EncodeCodePage932(stems[index], encoded)) {
            ShowFileError(L"Error : Inst. " + std::to_wstring(slot + 1) + L" name cannot be written to a kit file");
            return false;
        }
        text += FormatKitLine(slot, stems[index] + L".prm", m_kit.NoteMap[index].load(std::memory_order_relaxed),
                              m_controls.InstrumentLevel(slot), m_controls.InstrumentPan(slot)) +
                L"\n";
    }
    std::string bytes;
    // Each stem passed the same conversion above and the rest of the text is ASCII, so the result
    // is not checked again.
    EncodeCodePage932(text, bytes);
    // Text mode: each line ends with the platform's line end.
    PendingFile kitFile(PathFromWide(request.path), std::ios::out | std::ios::trunc);
    // Tested before any voice is renamed, so a path that cannot be opened leaves the kit as it
    // was.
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
            std::lock_guard<KitLock> hold(m_kit.m_lock);
            // Set before saveInstrumentFile copies the voice, so the file carries the new name.
            // The voice gets the name as typed; only the file name uses the cleaned stem.
            if (VoiceParam* voice = m_kit.Voice(slot)) voice->m_name = request.names[index];
        }
        m_view.RefreshPad(slot);
        if (!saveInstrumentFile(slot, folder + stems[index] + L".prm")) return false;
    }
    // Committed last, so a kit file is completed only after every instrument file it names has
    // been written.
    if (!kitFile.Commit()) {
        ShowFileError(L"File Write Error!!");
        return false;
    }
    m_changes.Remember(m_kit);
    return true;
}

bool KitFiles::copyInstrument(int source, int destination) {
    if (!m_kit.Voice(source) || !m_kit.Voice(destination)) return false;
    m_view.VoicesReplacing(destination);
    {
        std::lock_guard<KitLock> hold(m_kit.m_lock);
        // Both voices are looked up again under the lock. The copy goes into the existing
        // destination object instead of swapping in a new one, and the remembered state stays as
        // it was, so a differing slot counts as an edit.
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
    m_changes.Remember(m_kit);
    const std::wstring path = programFolder + L"default.allprm";
    // An empty folder would make the path relative to the current folder. A missing default kit is
    // no error: false comes back without the message loadKitFile would show.
    if (programFolder.empty() || !FileExists(path)) return false;
    // Asks nothing about unsaved changes, because the state was remembered just above.
    return loadKitFile(path);
}
