#include "model/ProgramLocale.h"

#include "model/Diagnostics.h"

#include <clocale>
#include <locale>
#include <stdexcept>

bool InstallProgramLocale() {
    try {
        std::locale::global(std::locale("japanese"));
        return true;
    } catch (const std::exception&) {
        // The C++ library of this runtime may not know named locales while the C runtime does.
    }
    if (std::setlocale(LC_ALL, "japanese")) return true;
    DebugTrace("locale \"japanese\" is not available; the default locale stays\n");
    return false;
}
