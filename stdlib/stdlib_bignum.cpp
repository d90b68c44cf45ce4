// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibBignum(VmContext*) { return 0; }
