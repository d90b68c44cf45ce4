// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibFloat(VmContext*) { return 0; }
