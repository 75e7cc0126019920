// The built-in kit the program starts with, before "default.allprm" or any user file.
#pragma once

class Kit;

// Gives every slot the default instrument: one sawtooth partial through the resonant filter with
// a two-second decay, the other seven partials silent. Appends the default break points to each
// list (it runs once, on voices whose lists are still empty) and then forgets the lists' undo
// histories, so Undo in an editor can never go back to an empty envelope.
// GUI thread; takes the kit lock.
void initDefaultKit(Kit& kit);
