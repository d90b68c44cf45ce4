// The 6809 processor (placeholder until the interpreter lands).
#include "emu/emulator.h"

void ini6809(Emulator*) {}
int32_t exe6809(Emulator*) { return 0; }
int getcc(Emulator*) { return 0; }
void setcc(Emulator*, int32_t) {}
void setpc(Emulator*, int32_t) {}
int32_t loadl(Emulator*, int32_t) { return 0; }
void stocl(Emulator*, int32_t, int32_t) {}
void pshsr(Emulator*, int32_t) {}
void pulsr(Emulator*, int32_t) {}
