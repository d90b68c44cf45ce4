// Placeholder until the loader lands.
#include "core/interpreter.h"

// Always returns null.
Interpreter* interpreterCreate(VmContext*) { return nullptr; }
void interpreterDelete(Interpreter*) {}
int interpreterAddNative(Interpreter*, int, const char**, const intptr_t*, const int*, void*) { return 0; }
int interpreterArgv(Interpreter*, const char*) { return 0; }
// Every load fails with YRL_ERR_FILE, whatever the source or size.
int interpreterLoad(Interpreter*, const char*, int) { return YRL_ERR_FILE; }
int interpreterRun(VmThread*) { return 0; }
// Every status gets the same name.
const char* errorName(int) { return "Unknown error"; }
