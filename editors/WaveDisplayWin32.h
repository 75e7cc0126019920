// The wave display (window class DrawWaveWindow): the last captured sound on the envelope
// editor's time axis, with its amplitude label column and read-out line; and the capture observer
// through which the audio thread asks it to repaint.
//
// Threads: GUI thread, except WaveDisplayObserver::CaptureGrew (audio thread).
#pragma once

#include "engine/WaveCapture.h"
#include "ui/GdiWin32.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Lives as long as the engine whose capture it observes (installed once with SetObserver). The
// display publishes its window here while it exists; the audio thread only invalidates it.
class WaveDisplayObserver : public CaptureObserver {
public:
    // Audio thread: no allocation, no lock, no window object touched beyond the handle. A posted
    // message never waits for the GUI thread (an invalidation of another thread's window may,
    // under Wine), so a GUI thread that waits for the audio thread cannot deadlock with it.
    void CaptureGrew() override {
        if (HWND window = m_window.load(std::memory_order_acquire)) PostMessageW(window, kRepaintMessage, 0, 0);
    }
    static constexpr UINT kRepaintMessage = WM_APP + 0x261;
    // GUI thread: the display's window on create, and away on destroy (only if it is still the
    // published one).
    void Publish(HWND window) { m_window.store(window, std::memory_order_release); }
    void Withdraw(HWND window) {
        HWND expected = window;
        m_window.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    HWND Published() const { return m_window.load(std::memory_order_acquire); }

private:
    std::atomic<HWND> m_window{nullptr};
};

struct WaveDisplaySource {
    const WaveCapture* capture = nullptr;
    std::function<bool()> waveMonitor;       // the "Wave Monitor" setting; null: off
    WaveDisplayObserver* observer = nullptr;  // may be null (no repaints from the audio thread)
    HWND readout = nullptr;                   // the read-out line above the display
    HWND labels = nullptr;                    // the label column to its left
};

class WaveDisplay {
public:
    static constexpr const wchar_t* kClassName = L"DrawWaveWindow";
    static bool RegisterWindowClass(HINSTANCE instance);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A child of parent in the rectangle (parent's client coordinates); the object belongs to
    // the window and goes with it.
    static HWND Create(HWND parent, const RECT& area, int id, const WaveDisplaySource& source);
    static WaveDisplay* FromWindow(HWND window);

    void SetTimeAxis(double scaleSeconds, double gridStep, int offset);
    void ZoomIn();
    void ZoomOut();
    double Zoom() const { return m_zoom; }
    double SamplesPerPixel() const { return m_samplesPerPixel; }
    int Offset() const { return m_offset; }
    // The label column (owner-drawn by the editor through this).
    void DrawLabels(HDC dc, const RECT& column);

private:
    explicit WaveDisplay(const WaveDisplaySource& source) : m_source(source) {}
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnSize();
    void Paint(HDC target);
    void Repaint();
    void ShowStatus(const std::wstring& text);

    HWND m_window = nullptr;
    WaveDisplaySource m_source;
    int m_width = 0;
    int m_height = 0;
    double m_scale = 2.0;
    double m_gridStep = 0.5;
    int m_offset = 0;
    double m_samplesPerPixel = 0.0;
    double m_zoom = 1.0;
    vandra::MemoryDc m_back;
    std::vector<double> m_samples;
    std::wstring m_status;  // shown in place of the trace; empty while the trace is drawn
};
