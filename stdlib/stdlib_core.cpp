// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibCore(VmContext*) { return 0; }
