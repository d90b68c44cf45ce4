// The Thomson TO7 / TO7-70 / MO5 machine: one Emulator record per machine,
// its memory maps, its 6809 processor and its peripherals.
#ifndef YRL_EMU_EMULATOR_H
#define YRL_EMU_EMULATOR_H

#include <cstddef>
#include <cstdint>

#include "core/memory.h"

enum { EMU_TO7 = 1, EMU_TO770 = 2, EMU_MO5 = 3 };

enum {
    EMU_MEMORY_SIZE = 0x22000,     // guest space, colour plane, RAM banks
    EMU_CART_SIZE = 0x10000,
    EMU_FRAME_W = 340,
    EMU_FRAME_H = 220,
    EMU_STATE_WORDS = 47,
    EMU_KEY_SLOTS = 11,
    EMU_VIDEO_BYTES = 8000,
    // Room after a fetch region: an instruction's operand bytes (at most four
    // past the opcode) are read straight after it, even at a region's end.
    EMU_FETCH_SLACK = 8,
    EMU_FREQ = 1000000,
    EMU_AUDIO_FREQ = 44100,
    EMU_IRQ_TICKS = 38000,
};

// State words, in snapshot order.
enum {
    EMU_MODEL = 0,
    EMU_IS770 = 1,
    EMU_ISMO5 = 2,
    EMU_RAMTOP = 3,
    EMU_CARTLEN = 4,
    EMU_CARTBANK = 5,
    EMU_MO5BANK = 6,
    EMU_PC = 7,
    EMU_X = 8,
    EMU_Y = 9,
    EMU_U = 10,
    EMU_S = 11,
    EMU_A = 12,
    EMU_B = 13,
    EMU_DP = 14,
    EMU_RES = 15,      // Z from the low 8 bits, C from bit 8
    EMU_OP1 = 16,      // overflow operands and result
    EMU_OP2 = 17,
    EMU_SIGN = 18,     // N from bit 7
    EMU_OVRES = 19,
    EMU_H1 = 20,       // half-carry operands
    EMU_H2 = 21,
    EMU_EFI = 22,      // E, F, I in their CC positions
    EMU_TICK = 23,
    EMU_BORDER = 24,
    EMU_K7LEN = 25,
    EMU_K7POS = 26,
    EMU_K7BIT = 27,
    EMU_DISKLEN = 28,
    EMU_DENSITY = 29,
    EMU_DISKCTRL = 30,
    EMU_MO5PA = 31,
    EMU_MO5PB = 32,
    EMU_MO5CA = 33,
    EMU_MO5CB = 34,
    EMU_PAIN = 35,     // system PIA (TO7 and TO7-70)
    EMU_PAOUT = 36,
    EMU_CAFLAG = 37,
    EMU_PBIN = 38,
    EMU_PBOUT = 39,
    EMU_CBFLAG = 40,
    EMU_GAIN = 41,     // game PIA
    EMU_GAOUT = 42,
    EMU_GCAFLAG = 43,
    EMU_GBIN = 44,
    EMU_GBOUT = 45,
    EMU_GCBFLAG = 46,
};

// Addressing modes of the decoding tables.
enum {
    MODE_DIRECT = 0,
    MODE_INHERENT = 1,
    MODE_RELATIVE = 2,
    MODE_IMMEDIATE = 3,
    MODE_INDEXED = 4,
    MODE_EXTENDED = 5,
    MODE_PREFIX = 6,
};

// Disk and sector status codes seen by the guest.
enum {
    DISK_OK = 0,
    DISK_BADSECTOR = 4,
    DISK_NODISK = 16,
    DISK_READDENSITY = 64,
    DISK_WRITEDENSITY = 128,
};

struct Emulator {
    // Each store ends with EMU_FETCH_SLACK zero bytes that no access but a
    // fetch reaches.
    uint8_t memory[EMU_MEMORY_SIZE + EMU_FETCH_SLACK];
    uint8_t cart[EMU_CART_SIZE + EMU_FETCH_SLACK];
    uint32_t frame[EMU_FRAME_W * EMU_FRAME_H];   // 0xRRGGBB, rows from the top
    int32_t w[EMU_STATE_WORDS];
    uint8_t* k7;        // cassette image (length in w[EMU_K7LEN]) or null
    uint8_t* disk;      // disk image (length in w[EMU_DISKLEN]) or null
    int64_t instructions;   // since the current run began (a long buffer passes 2^31)
    // Decoding state of the current instruction.
    const uint8_t* operand;    // the byte after the opcode
    int32_t mode;
    int32_t* indexRegs[4];     // X, Y, U, S
    int32_t* exgRegs[16];      // by EXG/TFR code; null where no single word
    // Peripherals and video.
    int32_t keys[EMU_KEY_SLOTS];   // matrix codes, -1 empty; slot 10 the shift key
    int32_t videoOffset[EMU_VIDEO_BYTES];   // frame index of each byte's first pixel
    uint32_t colorBack[256];
    uint32_t colorFore[256];
    int32_t borderMask;
    int32_t colorMask;
    int32_t penX;       // screen coordinates, -1 off the screen
    int32_t penY;
    // Sound output of the current run.
    uint8_t* sound;
    int32_t soundLength;    // bytes
    int32_t soundPosition;
    int32_t soundLevel;
};

// ---------------------------------------------------------------------------
// Allocation wrappers.
void* ansiAlloc(size_t size);          // zeroed; null when out of memory
void ansiFree(void* block);            // null is ignored
void ansiMemcpy(void* to, const void* from, size_t length);

// ---------------------------------------------------------------------------
// The machine (host_to7.cpp).
Emulator* emulatorCreate(const uint8_t* rom, int32_t length, int32_t model);   // null when out of memory
void emulatorDelete(Emulator* e);
void emulatorAddRom(Emulator* e, const uint8_t* bytes, int32_t address, int32_t length, int32_t kind);
void emulatorAddMemo7(Emulator* e, const uint8_t* bytes, int32_t length);
void emulatorAddK7(Emulator* e, const uint8_t* bytes, int32_t length);
int emulatorAddD7(Emulator* e, const uint8_t* bytes, int32_t length, int32_t drive);
int emulatorAddDD7(Emulator* e, const uint8_t* bytes, int32_t length, int32_t drive);
int32_t emulatorGetFreq();
int32_t emulatorGetAudioFreq();
void emulatorGetResolution(int32_t* width, int32_t* height);
void emulatorReset(Emulator* e);
// Runs samples x 3800 / 441 instructions, writing 2 x samples bytes of sound.
void emulatorPlayAudio(Emulator* e, int32_t samples, uint8_t* buffer);
const uint32_t* emulatorGetImage(Emulator* e);
void emulatorSetPencil(Emulator* e, int32_t x, int32_t y, int32_t button);
void emulatorKeyDown(Emulator* e, int32_t code);
void emulatorKeyUp(Emulator* e, int32_t code);
void emulatorSetJoystick0(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire);
void emulatorSetJoystick1(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire);
int32_t emulatorGetK7(Emulator* e);
void emulatorSetK7(Emulator* e, int32_t position);
// A new "To7a" snapshot (size in *size), or null when out of memory.
uint8_t* emulatorImage(Emulator* e, int32_t* size);
void emulatorImageRelease(Emulator* e, uint8_t* image);
Emulator* emulatorFromImage(const uint8_t* bytes, int32_t length);   // null when refused
// The sound register was written: fills the buffer up to now, then the new level.
void emulatorSoundBit(Emulator* e, int bit);
// The periodic interrupt: taken unless I is set.
void emulatorIrq(Emulator* e);

// Native table `to7`.
int to7Init(VmContext* context);
Emulator* _to7Get(Value v);

// ---------------------------------------------------------------------------
// Memory maps, video and I/O registers (to7_memory.cpp).
int loads(Emulator* e, int32_t address);
void stocs(Emulator* e, int32_t address, int32_t value);
int loadsto7(Emulator* e, int32_t address);
int loadsto770(Emulator* e, int32_t address);
int loadsmo5(Emulator* e, int32_t address);
void stocsto7(Emulator* e, int32_t address, int32_t value);
void stocsto770(Emulator* e, int32_t address, int32_t value);
void stocsmo5(Emulator* e, int32_t address, int32_t value);
// The opcode byte at pc by the model's fetch rule; the operand bytes follow
// it (at least EMU_FETCH_SLACK readable bytes from the returned pointer).
const uint8_t* emulatorFetch(Emulator* e, int32_t pc);
// TO7 and TO7-70: the counter at 0xE7C6 grows by 10 after each instruction.
void emulatorCounterStep(Emulator* e);
void affcur(Emulator* e, int32_t position);
void settour(Emulator* e, int32_t value);
void initscreen(Emulator* e);
void repaintscreen(Emulator* e);   // every video byte and the border
const uint32_t* screenGet(Emulator* e);
void iniperiph(Emulator* e);
void resetpia(Emulator* e);
void resetperiph(Emulator* e);
uint32_t calcolor(int32_t colour, int pastel);

// ---------------------------------------------------------------------------
// The 6809 processor (cpu6809.cpp).
void ini6809(Emulator* e);
int32_t exe6809(Emulator* e);   // one instruction; the new PC
int getcc(Emulator* e);
void setcc(Emulator* e, int32_t value);
void setpc(Emulator* e, int32_t value);
int32_t loadl(Emulator* e, int32_t address);
void stocl(Emulator* e, int32_t address, int32_t value);
void pshsr(Emulator* e, int32_t mask);
void pulsr(Emulator* e, int32_t mask);

// ---------------------------------------------------------------------------
// Keyboard, light pen, joysticks, cassette, disk and ROM traps (to7_io.cpp).
void newkeydown(Emulator* e, int32_t code);
void newkeyup(Emulator* e, int32_t code);
void keyclean(Emulator* e);
int32_t filterkey(int32_t code);
void updatecray(Emulator* e, int32_t x, int32_t y, int32_t button);
void getcray(Emulator* e, int32_t* x, int32_t* y);
void joystick0(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire);
void joystick1(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire);
// Keyboard scans, called by the reads of 0xE7C8 (word 35) and 0xA7C1 (bit 7 of word 32).
void keyscanto7(Emulator* e);
void keyscanto770(Emulator* e);
void keyscanmo5(Emulator* e);
void newcass(Emulator* e, const uint8_t* bytes, int32_t length);
void avanck7(Emulator* e, int32_t position);
int32_t getk7count(Emulator* e);
int32_t getk7(Emulator* e);   // the next byte, or -1
void defdisk(Emulator* e, int32_t controller);
int newdisk(Emulator* e, const uint8_t* bytes, int32_t length, int32_t density, int32_t drive);
int readdisk(Emulator* e, int32_t drive, int32_t track, int32_t sector, int32_t buffer);
int writedisk(Emulator* e, int32_t drive, int32_t track, int32_t sector, int32_t buffer);
void iosb(Emulator* e);
void iosbto7(Emulator* e);
void iosbto770(Emulator* e);
void iosbmo5(Emulator* e);

#endif
