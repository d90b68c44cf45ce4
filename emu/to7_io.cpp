// Keyboard, light pen, joysticks, cassette, disk and ROM traps (placeholder).
#include "emu/emulator.h"

void newkeydown(Emulator*, int32_t) {}
void newkeyup(Emulator*, int32_t) {}
void keyclean(Emulator*) {}
int32_t filterkey(int32_t code) { return code; }
void updatecray(Emulator*, int32_t, int32_t, int32_t) {}
void getcray(Emulator*, int32_t* x, int32_t* y)
{
    *x = -1;
    *y = -1;
}
void joystick0(Emulator*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void joystick1(Emulator*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void keyscanto7(Emulator*) {}
void keyscanto770(Emulator*) {}
void keyscanmo5(Emulator*) {}
void newcass(Emulator*, const uint8_t*, int32_t) {}
void avanck7(Emulator*, int32_t) {}
int32_t getk7count(Emulator*) { return 0; }
int32_t getk7(Emulator*) { return -1; }
void defdisk(Emulator*, int32_t) {}
int newdisk(Emulator*, const uint8_t*, int32_t, int32_t, int32_t) { return -1; }
int readdisk(Emulator*, int32_t, int32_t, int32_t, int32_t) { return DISK_NODISK; }
int writedisk(Emulator*, int32_t, int32_t, int32_t, int32_t) { return DISK_NODISK; }
void iosb(Emulator*) {}
void iosbto7(Emulator*) {}
void iosbto770(Emulator*) {}
void iosbmo5(Emulator*) {}
