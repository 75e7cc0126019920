// Which engine channel feeds each created ASIO output buffer: 0 none, 1 left, 2 right. The
// driver's callback thread reads the entries while the line settings dialog changes them on
// the GUI thread, so every entry is an atomic integer written whole.
#pragma once

#include <array>
#include <atomic>

class AsioLineMap {
public:
    static constexpr int kLines = 64;

    AsioLineMap() = default;
    // Settings are copied as values (dialogs work on copies).
    AsioLineMap(const AsioLineMap& other) { *this = other; }
    AsioLineMap& operator=(const AsioLineMap& other) {
        for (int k = 0; k < kLines; ++k) Set(k, other[k]);
        return *this;
    }

    // Any thread. Entries out of range read as 0.
    int operator[](int k) const {
        return k >= 0 && k < kLines ? m_lines[k].load(std::memory_order_relaxed) : 0;
    }
    // Any thread. Values other than 0, 1 and 2 are stored as 0: they route nowhere.
    void Set(int k, int value) {
        if (k >= 0 && k < kLines) m_lines[k].store(value >= 0 && value <= 2 ? value : 0, std::memory_order_relaxed);
    }
    // GUI thread. The line settings button's step: 0 -> 1 -> 2 -> 0. Returns the new value.
    int Advance(int k) {
        const int next = (*this)[k] + 1;
        Set(k, next >= 3 ? 0 : next);
        return (*this)[k];
    }

private:
    std::array<std::atomic<int>, kLines> m_lines{};
};

// The button text of a line map entry: "-", "L" or "R".
inline const wchar_t* AsioLineText(int value) { return value == 1 ? L"L" : value == 2 ? L"R" : L"-"; }
