// Placeholder until this native family lands.
#include "stdlib/stdlib.h"

int stdlibFiles(VmContext*) { return 0; }
