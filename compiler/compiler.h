// The compiler record and its entry points.
// (Seed declarations; the compiler modules complete this header.)
#ifndef YRL_COMPILER_COMPILER_H
#define YRL_COMPILER_COMPILER_H

#include "core/memory.h"

struct Compiler;

Compiler* compilerCreate(VmContext* context);
void compilerDelete(Compiler* compiler);
int compilerInit(Compiler* compiler);
int compilerLoad(Compiler* compiler, const char* path);
int compilerLoadList(Compiler* compiler, const char* path);
int compilerBinary(Compiler* compiler, const char* path);
int compilerFinalize(Compiler* compiler);
int compilerAddNative(Compiler* compiler, int count, const char** names, const intptr_t* values,
                      const int* codes, const char** types);

#endif
