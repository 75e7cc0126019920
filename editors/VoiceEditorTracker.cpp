/*
 * Keeps the current slot and closes an open dialog before opening the next. VoicesReplacing and
 * VoicesReplaced work as a pair, joined by a flag that records that a dialog was closed for the
 * replacement.
 */
#include "editors/VoiceEditorTracker.h"

#include "model/EngineDimensions.h"

void VoiceEditorTracker::NameButtonClicked(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (m_window.EditorOpen()) m_window.CloseEditor();
    m_current = slot;
    m_window.OpenEditor(slot);
}

void VoiceEditorTracker::ReopenRequested() {
    if (m_current < 0 || m_current >= kSlotCount) return;
    if (m_window.EditorOpen()) m_window.CloseEditor();
    m_window.OpenEditor(m_current);
}

void VoiceEditorTracker::VoicesReplacing(int slot) {
    if (!m_window.EditorOpen() || (slot != -1 && slot != m_current)) return;
    m_window.CloseEditor();
    m_reopenAfterReplace = true;
}

void VoiceEditorTracker::VoicesReplaced(int slot) {
    if (!m_reopenAfterReplace) return;
    // Cleared before posting, so a repeated notification asks for one reopen only.
    m_reopenAfterReplace = false;
    m_window.PostReopen();
}

void VoiceEditorTracker::CloseEditor() {
    m_reopenAfterReplace = false;
    if (m_window.EditorOpen()) m_window.CloseEditor();
}
