// The rules behind File -> "Export Kit…", apart from any window: the formats and rates offered,
// what the fields may hold and the request they make, the texts of progress, failure and the
// finished export. GUI thread.
#pragma once

#include "offline/ExportFormats.h"
#include "offline/KitExport.h"

#include <string>
#include <vector>

// The formats the dialog offers, in the table's order: those with a writer.
std::vector<const ExportFormat*> OfferedExportFormats();
// The writer of a format's own files, for ExportKit (nothing for a format without one).
KitExportWriter ExportFormatWriter(const ExportFormat& format);

// The sample rates offered, lowest first; the first (the engine's) is the default. The others
// only where this build has the converter to them.
std::vector<int> OfferedExportRates();
// The converter from the engine's rate to another (nothing in a build without one).
ExportRateConverter ExportConverter();
// What the rate list shows for a rate: "44100 Hz".
std::wstring ExportRateText(int rate);

// The dialog's fields as they stand.
struct KitExportFields {
    int format = 0;            // index into OfferedExportFormats
    std::wstring folder;
    std::wstring layers = std::to_wstring(kDefaultExportLayers);
    std::wstring roundRobins = std::to_wstring(kDefaultExportRoundRobins);
    int rate = 0;              // index into OfferedExportRates
};

// What a valid set of fields asks for.
struct KitExportRequest {
    const ExportFormat* format = nullptr;
    std::wstring folder;     // as typed, without trailing separators
    KitExportOptions options;  // round robins 1 for a format that keeps none; the rate and its converter
    int rate = 0;
};

enum class KitExportField { None, Format, Folder, Layers, RoundRobins, Rate };

// The request the fields make; the first field that cannot be taken (the request then
// unspecified). The round robins are not looked at for a format that keeps none.
KitExportField ParseKitExportFields(const KitExportFields& fields, KitExportRequest& request);
// The message for a field that cannot be taken, caption kKitExportCaption.
std::wstring KitExportFieldErrorText(KitExportField field);
extern const wchar_t* const kKitExportCaption;

// What the dialog says under the format when it keeps no round robins (empty otherwise).
std::wstring ExportRoundRobinNote(const ExportFormat& format);
// The line beside the progress bar: "Rendering hit 12 of 400".
std::wstring ExportProgressText(int done, int total);
// The progress bar's position 0..1000.
int ExportProgressPosition(int done, int total);
// The name the exported files take: the folder's last part ("Vandra" for none).
std::wstring ExportKitName(const std::wstring& folder);
// The message of a finished export: the format, the folder and what it holds (the files at its
// top and how many files each folder in it has), read from the folder itself.
std::wstring ExportDoneText(const KitExportRequest& request);
