/*
 * Ties each instrument slot to its controls, pad colour and knob messages, and maps ids and
 * messages back to slots. A slot is simply a row's index in the table, so moving a row renumbers
 * its instrument everywhere. The lookups answer -1 for anything that is not theirs.
 */
#include "app/MainWindowLayout.h"

#include "ui/KnobModel.h"

namespace {
constexpr PadColour kRed{255, 0, 0};
constexpr PadColour kOrange{255, 165, 0};
constexpr PadColour kYellow{255, 255, 0};
constexpr PadColour kWhite{255, 255, 255};
}  // namespace

// Every control of a column is named after its instrument in resources/resource.h.
#define VANDRA_COLUMN(code, colour)                                                          \
    {L## #code, IDC_PAD_##code, IDC_NAME_##code, IDC_LEVEL_KNOB_##code, IDC_PAN_KNOB_##code, \
     IDC_COLUMN_NUMBER_##code, IDC_NOTE_NUMBER_##code, IDC_CHOKE_GROUP_##code, colour}

// Rows are filled by position, so the macro's order must match the members of InstrumentColumn.
const std::array<InstrumentColumn, kInstrumentCount> kInstrumentColumns = {{
    VANDRA_COLUMN(BD, kRed),    VANDRA_COLUMN(SD, kRed),    VANDRA_COLUMN(LT, kRed),    VANDRA_COLUMN(MT, kRed),
    VANDRA_COLUMN(HT, kOrange), VANDRA_COLUMN(RS, kOrange), VANDRA_COLUMN(CP, kOrange), VANDRA_COLUMN(CB, kOrange),
    VANDRA_COLUMN(CY, kYellow), VANDRA_COLUMN(OH, kYellow), VANDRA_COLUMN(CH, kYellow), VANDRA_COLUMN(LC, kYellow),
    VANDRA_COLUMN(MC, kWhite),  VANDRA_COLUMN(HC, kWhite),  VANDRA_COLUMN(CL, kWhite),  VANDRA_COLUMN(MA, kWhite),
}};

#undef VANDRA_COLUMN

unsigned LevelKnobMessage(int slot) { return kLevelKnobMessageBase + 10u * static_cast<unsigned>(slot); }
unsigned PanKnobMessage(int slot) { return kPanKnobMessageBase + static_cast<unsigned>(slot); }

int SlotOfLevelKnobMessage(unsigned message) {
    // Tested first, because the unsigned subtraction would wrap for a smaller message.
    if (message < kLevelKnobMessageBase) return -1;
    unsigned offset = message - kLevelKnobMessageBase;
    // Level messages lie ten apart: 32799 has offset 30 and is slot 3, while 32800 is refused. The
    // upper bound matters too, as kStartSequencerMessage has offset 160, which would be slot 16.
    if (offset % 10 != 0 || offset / 10 >= kInstrumentCount) return -1;
    return static_cast<int>(offset / 10);
}

int SlotOfPanKnobMessage(unsigned message) {
    if (message < kPanKnobMessageBase || message >= kPanKnobMessageBase + kInstrumentCount) return -1;
    return static_cast<int>(message - kPanKnobMessageBase);
}

namespace {
// The member pointer picks the column to compare, so one search serves pads and name buttons.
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
    // A negative value was cut to the maximum above, so its sign is tested here: -5 ends at the
    // minimum, 250 at the maximum, and 75 gives 0.75.
    if (static_cast<intptr_t>(wParam) < 0) value = kKnobMinimum;
    return ClampKnobValue(value) * 0.01;
}

std::wstring ColumnNumberText(int slot) { return std::to_wstring(slot + 1); }
std::wstring NoteNumberText(int note) { return std::to_wstring(note); }
