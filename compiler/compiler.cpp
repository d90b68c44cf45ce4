// Placeholder until the compiler lands.
#include "compiler/compiler.h"

Compiler* compilerCreate(VmContext*) { return nullptr; }
void compilerDelete(Compiler*) {}
int compilerInit(Compiler*) { return 0; }
int compilerLoad(Compiler*, const char*) { return YRL_ERR_SYNTAX; }
int compilerLoadList(Compiler*, const char*) { return YRL_ERR_SYNTAX; }
int compilerBinary(Compiler*, const char*) { return 0; }
int compilerFinalize(Compiler*) { return YRL_ERR_FILE; }
int compilerAddNative(Compiler*, int, const char**, const intptr_t*, const int*, const char**) { return 0; }
