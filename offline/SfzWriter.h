// The export as an SFZ instrument: one <group> per slot with its mix and choke settings, one
// <region> per hit and key. The hits carry the velocity (amp_veltrack=0) and play to their end
// (one_shot). Choke groups become SFZ groups that turn each other off: the slots of a kit choke
// group share one SFZ group, which also stops a slot's own earlier hit (SFZ names one off_by per
// region); a mono slot outside a group is a group of its own. A region fades over the longest
// choke time of the slots that can stop it.
#pragma once

#include "offline/KitExport.h"

#include <string>

// The instrument's text (UTF-8).
std::string SfzText(const KitExport& kit);
// The file name the instrument is written under: the kit's name with only letters, digits,
// '-' and '_' kept, and ".sfz".
std::wstring SfzFileName(const KitExport& kit);
// Writes SfzFileName into folder (ending with its separator). False when it cannot be written.
bool WriteSfz(const KitExport& kit, const std::wstring& folder);
