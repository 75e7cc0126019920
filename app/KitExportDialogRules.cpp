/*
 * Turns the export dialog's fields into a checked request and words the messages shown around an
 * export. The format and rate fields are positions in filtered lists, not in the full tables, so
 * the parser builds the same lists again to look them up. It takes the fields in a fixed order and
 * stops at the first bad one, which KitExportFieldErrorText then puts into words. The finished
 * message combines the request with what the folder on disk holds at that moment. Nothing is
 * remembered between calls.
 */
#include "app/KitExportDialogRules.h"

#include "model/FileSystem.h"
#include "model/KitDialogRules.h"
#ifdef VANDRA_HAVE_SOXR
#include "plugin/HostRateSoxr.h"
#endif

#include <algorithm>
#include <filesystem>
#include <system_error>

const wchar_t* const kKitExportCaption = L"Export Kit";

KitExportWriter ExportFormatWriter(const ExportFormat& format) {
    if (!format.write) return {};
    return format.write;
}

std::vector<const ExportFormat*> OfferedExportFormats() {
    std::vector<const ExportFormat*> offered;
    // Taken by reference, so the pointers kept are to the table's own entries; a loop copy would
    // leave them dangling.
    for (const ExportFormat& format : kExportFormats)
        if (format.write) offered.push_back(&format);
    return offered;
}

ExportRateConverter ExportConverter() {
#ifdef VANDRA_HAVE_SOXR
    return [](const std::vector<float>& in, int channels, int rate, std::vector<float>& out) {
        return ConvertFromEngineRate(in, channels, rate, out);
    };
#else
    return {};
#endif
}

std::vector<int> OfferedExportRates() {
    std::vector<int> rates;
    // An empty converter tests false, so a build without soxr offers no rate but kExportRate,
    // which needs no conversion.
    const bool converts = static_cast<bool>(ExportConverter());
    for (const int rate : kExportRates)
        if (rate == kExportRate || converts) rates.push_back(rate);
    return rates;
}

std::wstring ExportRateText(int rate) { return std::to_wstring(rate) + L" Hz"; }

namespace {

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t");
    // Text of nothing but blanks ends here, so the search for the last character below must
    // succeed. For "  16 " first is 2 and last is 3, which gives a length of 2.
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// Strips one character and tests again: "C:\Kits\/" becomes "C:\Kits". The size test stands before
// back(), which must not be called on an empty string.
std::wstring WithoutTrailingSeparators(std::wstring folder) {
    // "C:\" and "/" stay: they are folders of their own.
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/') &&
           !(folder.size() == 3 && folder[1] == L':'))
        folder.pop_back();
    return folder;
}

// A name of the export's own files (ASCII, as the writers make them); "?" for one the wide
// string cannot hold.
std::wstring NameOf(const std::filesystem::path& path) {
    // The conversion to wide text may throw; caught here, one such name does not cost the whole
    // message.
    try {
        return path.filename().wstring();
    } catch (const std::exception&) {
        return L"?";
    }
}

}  // namespace

KitExportField ParseKitExportFields(const KitExportFields& fields, KitExportRequest& request) {
    const std::vector<const ExportFormat*> formats = OfferedExportFormats();
    // Negative positions are refused before the cast to size_t, which would turn them into huge
    // indexes.
    if (fields.format < 0 || fields.format >= static_cast<int>(formats.size())) return KitExportField::Format;
    request.format = formats[static_cast<size_t>(fields.format)];
    request.folder = WithoutTrailingSeparators(Trimmed(fields.folder));
    if (request.folder.empty()) return KitExportField::Folder;
    if (!ParseSmallNumber(Trimmed(fields.layers), kMinExportLayers, kMaxExportLayers, request.options.layers))
        return KitExportField::Layers;
    // Set before the test below: a format without round robins skips the parse and keeps this 1,
    // whatever the field holds.
    request.options.roundRobins = 1;
    if (request.format->roundRobins &&
        !ParseSmallNumber(Trimmed(fields.roundRobins), kMinExportRoundRobins, kMaxExportRoundRobins,
                          request.options.roundRobins))
        return KitExportField::RoundRobins;
    const std::vector<int> rates = OfferedExportRates();
    if (fields.rate < 0 || fields.rate >= static_cast<int>(rates.size())) return KitExportField::Rate;
    request.rate = rates[static_cast<size_t>(fields.rate)];
    request.options.rate = request.rate;
    // The rate came from OfferedExportRates, which lists another rate only when ExportConverter
    // gives something, so the converter set here is not empty.
    if (request.rate != kExportRate) request.options.convert = ExportConverter();
    return KitExportField::None;
}

std::wstring KitExportFieldErrorText(KitExportField field) {
    switch (field) {
    case KitExportField::None: return L"";
    case KitExportField::Format: return L"Choose a format.";
    case KitExportField::Folder: return L"Choose the folder to export into.";
    case KitExportField::Layers:
        return L"Velocity Layers: " + std::to_wstring(kMinExportLayers) + L" <= Layers <= " +
               std::to_wstring(kMaxExportLayers);
    case KitExportField::RoundRobins:
        return L"Round Robins: " + std::to_wstring(kMinExportRoundRobins) + L" <= Round Robins <= " +
               std::to_wstring(kMaxExportRoundRobins);
    case KitExportField::Rate: return L"Choose a sample rate.";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return L"";
}

std::wstring ExportRoundRobinNote(const ExportFormat& format) {
    if (format.roundRobins) return L"";
    return std::wstring(format.name) + L" has no round robins: each layer plays the first hit only.";
}

std::wstring ExportProgressText(int done, int total) {
    // This also keeps std::clamp valid below, since its upper bound must not be less than 0.
    if (total <= 0) return L"Rendering...";
    return L"Rendering hit " + std::to_wstring(std::clamp(done, 0, total)) + L" of " + std::to_wstring(total);
}

int ExportProgressPosition(int done, int total) {
    if (total <= 0) return 0;
    // The long long factor keeps the product from overflowing int. Division rounds down, so 12 of
    // 400 gives 30, and 1000 appears only once done reaches total.
    return static_cast<int>(1000LL * std::clamp(done, 0, total) / total);
}

std::wstring ExportKitName(const std::wstring& folder) {
    const std::wstring name = FileNameOf(WithoutTrailingSeparators(folder));
    // A name with a colon, such as "C:", is a drive and could not stand in a Windows file name.
    return name.empty() || name.find(L':') != std::wstring::npos ? L"Vandra" : name;
}

std::wstring ExportDoneText(const KitExportRequest& request) {
    // Kept apart so that the files come before the folders, though the sorted entries mix both.
    std::wstring files, folders;
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> entries;
    // File system errors land in ec: an unreadable folder lists nothing, and a failure part way
    // keeps the entries found so far.
    for (std::filesystem::directory_iterator it(PathFromWide(request.folder), ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // Directory iteration has no promised order; sorting makes the list stable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        const std::wstring name = NameOf(entry.path());
        std::error_code inner;
        if (entry.is_directory(inner)) {
            int count = 0;
            // Counts regular files at any depth, not the subfolders themselves.
            for (std::filesystem::recursive_directory_iterator it(entry.path(), inner), end; !inner && it != end;
                 it.increment(inner))
                if (it->is_regular_file(inner)) ++count;
            folders += L"\r\n" + name + L": " + std::to_wstring(count) + (count == 1 ? L" file" : L" files");
        } else {
            files += L"\r\n" + name;
        }
    }
    const auto counted = [](int n, const wchar_t* what) {
        return std::to_wstring(n) + L" " + what + (n == 1 ? L"" : L"s");
    };
    return L"The kit was exported as " + std::wstring(request.format ? request.format->name : L"") + L" (" +
           counted(request.options.layers, L"layer") + L", " + counted(request.options.roundRobins, L"round robin") +
           L", " + ExportRateText(request.rate) + L") into\r\n" + request.folder + L"\r\n" + files + folders;
}
