// The kit's play rules file, whatever bytes it holds: either every slot's rules come out within
// their ranges and read back the same once written, or the reader names a line of the file and
// a reason and leaves the rules it was given alone.
#include "model/KitRulesFile.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    KitPlayRules given{};
    given[5].polyphony = 3;  // something a failed read must not overwrite
    KitPlayRules rules = given;
    KitRulesError error;
    if (!ParseKitRules(bytes, rules, error)) {
        const auto lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
        if (rules != given || error.reason.empty() || error.line < 0 || error.line > lines + 2) __builtin_trap();
        return 0;
    }
    for (const PlayRules& r : rules)
        if (LimitPlayRules(r) != r) __builtin_trap();
    KitPlayRules again;
    KitRulesError none;
    if (!ParseKitRules(FormatKitRules(rules), again, none) || again != rules) __builtin_trap();
    return 0;
}
