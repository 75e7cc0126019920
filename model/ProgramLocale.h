// The locale the program runs under: "japanese" where the runtime has it. Nothing in the file
// formats depends on it (archives and kit files convert their text explicitly), so a runtime
// without it simply keeps its default locale.
#pragma once

// Start-up, before any window exists. True when the "japanese" locale was installed; false (and
// the default locale kept) otherwise. Never throws.
bool InstallProgramLocale();
