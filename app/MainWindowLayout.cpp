#include "app/MainWindowLayout.h"

#include "ui/KnobModel.h"

namespace {
constexpr PadColour kRed{255, 0, 0};
constexpr PadColour kOrange{255, 165, 0};
constexpr PadColour kYellow{255, 255, 0};
constexpr PadColour kWhite{255, 255, 255};
}  // namespace

const std::array<InstrumentColumn, kInstrumentCount> kInstrumentColumns = {{
    {L"BD", 142, 1215, 1216, 1236, 1310, 1326, kRed},
    {L"SD", 143, 1220, 1229, 1248, 1311, 1327, kRed},
    {L"LT", 144, 1221, 1233, 1250, 1312, 1328, kRed},
    {L"MT", 145, 1222, 1237, 1253, 1313, 1329, kRed},
    {L"HT", 146, 1223, 1059, 1254, 1314, 1330, kOrange},
    {L"RS", 147, 1224, 1241, 1255, 1315, 1331, kOrange},
    {L"CP", 148, 1225, 1049, 1256, 1316, 1332, kOrange},
    {L"CB", 149, 1226, 1029, 1262, 1317, 1333, kOrange},
    {L"CY", 150, 1227, 1039, 1263, 1318, 1334, kYellow},
    {L"OH", 151, 1228, 1245, 1264, 1319, 1335, kYellow},
    {L"CH", 152, 1251, 1252, 1267, 1320, 1336, kYellow},
    {L"LC", 153, 1257, 1053, 1268, 1321, 1337, kYellow},
    {L"MC", 154, 1258, 1033, 1269, 1322, 1338, kWhite},
    {L"HC", 162, 1259, 1043, 1270, 1323, 1339, kWhite},
    {L"CL", 155, 1260, 1261, 1271, 1324, 1340, kWhite},
    {L"MA", 156, 1265, 1266, 1272, 1325, 1341, kWhite},
}};

unsigned LevelKnobMessage(int slot) { return kLevelKnobMessageBase + 10u * static_cast<unsigned>(slot); }
unsigned PanKnobMessage(int slot) { return kPanKnobMessageBase + static_cast<unsigned>(slot); }

int SlotOfLevelKnobMessage(unsigned message) {
    if (message < kLevelKnobMessageBase) return -1;
    unsigned offset = message - kLevelKnobMessageBase;
    if (offset % 10 != 0 || offset / 10 >= kInstrumentCount) return -1;
    return static_cast<int>(offset / 10);
}

int SlotOfPanKnobMessage(unsigned message) {
    if (message < kPanKnobMessageBase || message >= kPanKnobMessageBase + kInstrumentCount) return -1;
    return static_cast<int>(message - kPanKnobMessageBase);
}

namespace {
template <class Field>
int SlotWhere(int controlId, Field field) {
    for (int k = 0; k < kInstrumentCount; ++k)
        if (kInstrumentColumns[k].*field == controlId) return k;
    return -1;
}
}  // namespace

int SlotOfPad(int controlId) { return SlotWhere(controlId, &InstrumentColumn::padId); }
int SlotOfNameButton(int controlId) { return SlotWhere(controlId, &InstrumentColumn::nameButtonId); }

double KnobMessageFraction(uintptr_t wParam) {
    // WPARAM is unsigned: a negative value sent by another program arrives as a huge one.
    long long value = wParam > static_cast<uintptr_t>(kKnobMaximum) ? kKnobMaximum : static_cast<long long>(wParam);
    if (static_cast<intptr_t>(wParam) < 0) value = kKnobMinimum;
    return ClampKnobValue(value) * 0.01;
}

std::wstring ColumnNumberText(int slot) { return std::to_wstring(slot + 1); }
std::wstring NoteNumberText(int note) { return std::to_wstring(note); }
