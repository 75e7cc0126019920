// A field of a plain-text file that holds a whole number: decimal digits only (no sign, no
// blanks), within first..last. The files that use it come from outside the program, so a field
// is refused before it could overflow anything: no value in them has more than six digits.
//
// Threads: any; a pure function.
#pragma once

#include <string>

// True (and value set) when field is at most six digits whose number lies in first..last.
inline bool ReadDecimalField(const std::string& field, int first, int last, int& value) {
    if (field.empty() || field.size() > 6) return false;
    int number = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < first || number > last) return false;
    value = number;
    return true;
}
