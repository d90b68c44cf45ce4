// One run of yrl: the machine's creation, the command line, the run and shutdown.
#ifndef YRL_APP_BOOTSTRAP_H
#define YRL_APP_BOOTSTRAP_H

#include "core/memory.h"

// The machine: the collector's state, the main thread, the compiler, the
// interpreter, the external roots and the host registry, with the native
// families known to the compiler. Null when the allocator fails.
VmContext* memoryCreate(Term* term, Filesystem* filesystem, void* hostArgument);
// Echo off unless verbose; drops the threads, roots and external roots, then two
// full collections run every release function (with no main thread left), then
// hostDelete, interpreterDelete and compilerDelete. Null is ignored.
void memoryDelete(VmContext* context);

// Registers every native family, in their one order; the first non-zero
// status stops the registration and is returned.
int appRegisterNatives(VmContext* context);

// 2 when "-dump" was given, else the exit state at the end of the run.
int mainYarlo(int argc, char** argv, const char* userDirectory);
// Null when the terminal, the filesystem or the machine cannot be made.
VmContext* createYarlo(const char* userDirectory);
void closeYarlo(VmContext* context);
// Walks the command line, finalises the program and runs its init function:
// 0 or the first error status; PARSE_USAGE after "-h", which runs nothing.
enum { PARSE_USAGE = 1 };
int parseandgo(VmContext* context, int argc, char** argv);
// Changes to the directory part of a path (before its last "/"); failures are ignored.
void yarloChdir(const char* path);

// Runs a whole machine on a detached thread; returns 0 at once, or -1 when
// the thread cannot start. Keeps copies of the first 16 arguments only.
int mainYarloThread(int argc, char** argv, const char* userDirectory);
void* yarloThread(void* unused);

#endif
