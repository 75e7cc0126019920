// Moving sounds between the kit and its files: an instrument file into a slot, a slot into an
// instrument file, a kit file into the kit, the kit into a kit file with its instrument files,
// and the start-up kit "default.allprm" beside the program.
//
// Threads: GUI thread only. The kit lock is held only while voices are replaced or copied,
// never while a file is read or written or a message is shown.
#pragma once

#include "model/Kit.h"
#include "model/KitChanges.h"
#include "model/KitFileFormat.h"

#include <array>
#include <functional>
#include <string>

// What the main window shows of the kit; the file operations keep it current. Every operation
// has a default that does nothing, for programs without a window.
class KitView {
public:
    virtual ~KitView() = default;
    // The pad of the slot shows the voice's m_name.
    virtual void RefreshPad(int slot) {}
    virtual void SetTitle(const std::wstring& title) {}
    // The slot's level and pan knobs show these values (0..1).
    virtual void ShowInstrumentControls(int slot, double level, double pan) {}
    // The note labels under the pads show the kit's slot notes.
    virtual void ShowNoteNumbers() {}
    virtual void CloseVoiceEditor() {}
    // Around replacing the voice of a slot (-1: every slot): windows that point into the old
    // voice let go of it before, and may show the new one after.
    virtual void VoicesReplacing(int slot) {}
    virtual void VoicesReplaced(int slot) {}
    // Asked before edits that no file holds would be thrown away: the voice of one slot about to
    // be replaced, or (-1) the whole kit. True when the operation may go on. Nothing is asked
    // unless a view says so.
    virtual bool MayDiscardChanges(int slot) { return true; }
};

// The engine's side of an instrument: what it plays of a slot's voice once the voice changed, and
// the master level (which no file keeps). The slots' levels and pans are the kit's own.
class InstrumentControls {
public:
    virtual ~InstrumentControls() = default;
    virtual void RefreshInstrument(int slot) {}
    virtual void SetMasterLevel(double level) {}
};

// What "Save ALL" hands over: which slots to save and the name each gets.
struct KitSaveRequest {
    std::wstring path;
    std::array<bool, kSlotCount> checked{};
    std::array<std::wstring, kSlotCount> names;
};

class KitFiles {
public:
    KitFiles(Kit& kit, KitView& view, InstrumentControls& controls);

    // Loads an instrument file into a slot (0..15), or a whole-kit ("ALL") or "METALLIC" file
    // (slot may then be -1). True when the file was taken; false after a message, with the kit
    // as it was.
    bool loadParameterFile(int slot, const std::wstring& path);
    // The main window's "Load Inst. Parameter": as a kit load does, the mixer starts over (master
    // and levels 1.0, pans 0.5), but only once the file has been taken, and the unsaved-changes
    // question counts the levels and pans that this throws away.
    bool loadParameterFileStartingMixerOver(int slot, const std::wstring& path);
    // Writes the voice of a slot as an instrument file. The old file stays in place until the
    // new one is complete; false after a message.
    bool saveInstrumentFile(int slot, const std::wstring& path);
    // Loads a kit file. The whole file is read and checked first: a file that cannot be opened,
    // holds no kit line, or more unreadable lines than kit lines is refused with one message and
    // changes nothing. A taken file starts the note map and the mixer over (master and levels 1.0,
    // pans 0.5), sets note numbers, levels and pans of its lines, names the kit in the title,
    // reports its unreadable lines in one message, then loads each line's instrument file in
    // order. The slots' play rules come from the rules file beside it (KitRulesPath): every slot
    // takes the default rules when there is none, and when it cannot be read too, after a message
    // naming the file and its line; the kit itself loads either way. False when the file was
    // refused or an instrument file failed (the slots before it keep their new voices, and the
    // kit then still counts as unsaved).
    bool loadKitFile(const std::wstring& path);
    // Writes the kit file and an instrument file per checked slot into the kit file's folder,
    // then the rules file of all sixteen slots beside the kit file.
    // Refuses (message, nothing written) names that would give two slots one file or that the
    // kit file's encoding cannot hold. False after a message.
    bool saveKitFile(const KitSaveRequest& request);
    // Copies the source slot's voice into the destination's voice (its objects stay in place).
    // Windows showing the destination let go before and show it again after; its cutoff rows
    // and its pad follow the copy. False for a slot outside 0..15.
    bool copyInstrument(int source, int destination);
    // Loads "default.allprm" from the program's folder when it exists; silent when it does not.
    bool loadStartupKit();
    bool loadStartupKit(const std::wstring& programFolder);

    // Edits since the kit was last loaded or saved as a whole (voices' content, note map, the
    // slots' levels, pans and play rules).
    bool HasUnsavedChanges() const { return m_changes.Changed(m_kit); }
    // Before the whole kit is thrown away (exit): true when there is nothing unsaved, or the
    // view let it go.
    bool MayDiscardKit();
    // The kit as it is now counts as saved (start-up, once the built-in kit is set up).
    void RememberKit() { m_changes.Remember(m_kit); }

private:
    bool LoadParameterFile(int slot, const std::wstring& path, bool startMixerOver);
    bool TakeInstrument(int slot, const VoiceParam& loaded);
    // Reads and checks a whole kit file; false after its one message.
    bool ReadKitFile(const std::wstring& path, KitFileContent& content);
    void ApplyKitLine(int slot, const KitLine& line);
    void StartMixerOver();

    Kit& m_kit;
    KitView& m_view;
    InstrumentControls& m_controls;
    KitChanges m_changes;
    // True while a kit load replaces its slots: its one question was asked before it began, and
    // the title names the kit, not each instrument file.
    bool m_insideKitLoad = false;
};

// The question before unsaved edits are thrown away: "Yes" runs saveAll (the save dialog) and
// goes on only when it saved; "No" goes on; "Cancel" stops. No owner: the box is task-modal.
bool AskToSaveChanges(const std::function<bool()>& saveAll);

// The file stem an instrument is saved under: its name with the characters that file names or
// kit lines cannot hold replaced by "_", trailing dots and spaces removed, device names
// ("CON", "COM1" …) prefixed with "_", and "Inst<slot number>" for an empty result.
std::wstring InstrumentFileStem(const std::wstring& name, int slot);

// "ZovUraravE : " and the file-name part of a path.
std::wstring KitWindowTitle(const std::wstring& path);
