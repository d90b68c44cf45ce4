// The loader and the interpreter: the loaded program and its native links.
// (Seed declarations; the interpreter module completes this header.)
#ifndef YRL_CORE_INTERPRETER_H
#define YRL_CORE_INTERPRETER_H

#include "core/memory.h"

struct Interpreter;

Interpreter* interpreterCreate(VmContext* context);
void interpreterDelete(Interpreter* interpreter);
int interpreterAddNative(Interpreter* interpreter, int count, const char** names, const intptr_t* values,
                         const int* codes, void* userData);
int interpreterArgv(Interpreter* interpreter, const char* word);
int interpreterLoad(Interpreter* interpreter, const char* source, int size);
int interpreterRun(VmThread* thread);
const char* errorName(int status);

#endif
