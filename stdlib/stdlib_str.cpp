// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibStr(VmContext*) { return 0; }
