// The emulated machines: creation of each model, media, the run of one sound
// buffer with its interrupt, sound and picture, "To7a" snapshots, and the
// native table that exposes them as the type To7.
#include <cstdlib>
#include <cstring>

#include "emu/emulator.h"
#include "graphics/bitmap.h"

void* ansiAlloc(size_t size)
{
    return calloc(1, size);
}

void ansiFree(void* block)
{
    free(block);
}

void ansiMemcpy(void* to, const void* from, size_t length)
{
    if (length) memcpy(to, from, length);
}

enum {
    SNAPSHOT_MAGIC = 0x61376F54,   // "To7a"
    SNAPSHOT_HEADER = 4 + 4 * EMU_STATE_WORDS,
    SNAPSHOT_FIXED = SNAPSHOT_HEADER + EMU_MEMORY_SIZE,
};

static void to7Trap(Emulator* e, int32_t address)
{
    e->memory[address] = 0x02;
    e->memory[address + 1] = 0x39;
}

Emulator* emulatorCreate(const uint8_t* rom, int32_t length, int32_t model)
{
    if (length < 0) return nullptr;
    // The monitor must fit the top of the guest space (4 KiB from 0xF000 on the MO5).
    if ((model == EMU_TO7 || model == EMU_TO770) && length > 0x10000) return nullptr;
    if (model == EMU_MO5 && length > 0x1000) return nullptr;
    Emulator* e = (Emulator*)ansiAlloc(sizeof(Emulator));
    if (!e) return nullptr;
    uint8_t* m = e->memory;
    e->w[EMU_MODEL] = model;
    e->w[EMU_IS770] = model == EMU_TO770;
    e->w[EMU_ISMO5] = model == EMU_MO5;
    if (model == EMU_TO7 || model == EMU_TO770) {
        e->w[EMU_RAMTOP] = model == EMU_TO7 ? 0xBFFF : 0xDFFF;
        memset(m + 0xE000, 0x39, 0xE7C0 - 0xE000);
        memset(m + 0xE7C0, 0, 0x40);
        m[0xE7C3] = 0x81;
        ansiMemcpy(m + 0x10000 - length, rom, (size_t)length);
        if (model == EMU_TO7) {
            to7Trap(e, 0xFD3E);
            to7Trap(e, 0xFC0F);
        } else {
            to7Trap(e, 0xFBD3);
            to7Trap(e, 0xF07C);
        }
    } else if (model == EMU_MO5) {
        e->w[EMU_RAMTOP] = 0x9FFF;
        ansiMemcpy(m + 0xF000, rom, (size_t)length);
        memset(m + 0xA000, 0x39, 0xA7C0 - 0xA000);
        memset(m + 0xA7C0, 0, 0x40);
        m[0xA7C0] = 0x01;
        m[0xA7C2] = 0x3E;
        m[0xA7C3] = 0x04;
        m[0xA7CB] = 0;
        memset(m + 0x1F40, 0, 0x40);
        memset(m + 0x11F40, 0, 0x40);
        memset(m + 0x1F80, 0xFF, 0x80);
        to7Trap(e, 0xF548);
        to7Trap(e, 0xF181);
        to7Trap(e, 0xF168);
        to7Trap(e, 0xF1AF);
        e->w[EMU_MO5BANK] = 0xB000;
        e->w[EMU_K7BIT] = 0;
    }
    e->w[EMU_CARTLEN] = 0;
    ini6809(e);
    iniperiph(e);
    emulatorReset(e);
    return e;
}

void emulatorDelete(Emulator* e)
{
    if (!e) return;
    ansiFree(e->k7);
    ansiFree(e->disk);
    ansiFree(e);
}

void emulatorReset(Emulator* e)
{
    switch (e->w[EMU_MODEL]) {
    case EMU_TO7:
        e->w[EMU_PC] = 0xEF26;
        break;
    case EMU_TO770:
        e->w[EMU_PC] = 0xF98D;
        break;
    case EMU_MO5:
        e->w[EMU_PC] = 0xF003;
        setcc(e, 0x10);
        break;
    }
}

void emulatorAddRom(Emulator* e, const uint8_t* bytes, int32_t address, int32_t length, int32_t kind)
{
    // A range that leaves the guest space is not copied at all.
    if (address < 0 || length < 0 || (int64_t)address + length > 0x10000) return;
    ansiMemcpy(e->memory + address, bytes, (size_t)length);
    if (kind == 1001) {
        to7Trap(e, 0xE074);
        e->w[EMU_DISKCTRL] = 0;
    } else if (kind == 1002) {
        to7Trap(e, 0xE202);
        to7Trap(e, 0xE17D);
        to7Trap(e, 0xE30C);
        to7Trap(e, 0xE23F);
        e->w[EMU_DISKCTRL] = 1;
    }
}

void emulatorAddMemo7(Emulator* e, const uint8_t* bytes, int32_t length)
{
    if (length < 0) return;
    if (e->w[EMU_ISMO5]) {
        if (length <= 0xF000 - 0xB000) ansiMemcpy(e->memory + 0xB000, bytes, (size_t)length);
        return;
    }
    if (length > EMU_CART_SIZE) return;
    ansiMemcpy(e->cart, bytes, (size_t)length);
    // The rest of the store is what a snapshot of this cartridge gives back.
    memset(e->cart + length, 0, (size_t)(EMU_CART_SIZE - length));
    e->w[EMU_CARTLEN] = length;
    e->w[EMU_CARTBANK] = 0;
}

void emulatorAddK7(Emulator* e, const uint8_t* bytes, int32_t length)
{
    newcass(e, bytes, length);
}

int emulatorAddD7(Emulator* e, const uint8_t* bytes, int32_t length, int32_t drive)
{
    return newdisk(e, bytes, length, 0, drive);
}

int emulatorAddDD7(Emulator* e, const uint8_t* bytes, int32_t length, int32_t drive)
{
    return newdisk(e, bytes, length, 1, drive);
}

int32_t emulatorGetFreq()
{
    return EMU_FREQ;
}

int32_t emulatorGetAudioFreq()
{
    return EMU_AUDIO_FREQ;
}

void emulatorGetResolution(int32_t* width, int32_t* height)
{
    *width = EMU_FRAME_W;
    *height = EMU_FRAME_H;
}

void emulatorSetPencil(Emulator* e, int32_t x, int32_t y, int32_t button)
{
    updatecray(e, x, y, button);
}

void emulatorKeyDown(Emulator* e, int32_t code)
{
    newkeydown(e, code);
}

void emulatorKeyUp(Emulator* e, int32_t code)
{
    newkeyup(e, code);
}

void emulatorSetJoystick0(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire)
{
    joystick0(e, up, down, left, right, fire);
}

void emulatorSetJoystick1(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire)
{
    joystick1(e, up, down, left, right, fire);
}

int32_t emulatorGetK7(Emulator* e)
{
    return getk7count(e);
}

void emulatorSetK7(Emulator* e, int32_t position)
{
    avanck7(e, position);
}

const uint32_t* emulatorGetImage(Emulator* e)
{
    return screenGet(e);
}

// ---------------------------------------------------------------------------
// Run.

static void soundFill(Emulator* e, int64_t upTo)
{
    if (!e->sound) return;
    if (upTo > e->soundLength) upTo = e->soundLength;
    uint8_t level = (uint8_t)e->soundLevel;
    for (int64_t i = e->soundPosition; i < upTo; i++) e->sound[i] = level;
    if (upTo > e->soundPosition) e->soundPosition = (int32_t)upTo;
}

void emulatorSoundBit(Emulator* e, int bit)
{
    soundFill(e, e->instructions * 882 / 3800);
    e->soundLevel = bit ? 16 : -16;
}

void emulatorIrq(Emulator* e)
{
    if (e->w[EMU_EFI] & 0x10) return;
    e->w[EMU_EFI] |= 0x80;
    pshsr(e, 0xFF);
    e->w[EMU_EFI] |= 0x10;
    e->w[EMU_PC] = e->memory[0xFFF8] << 8 | e->memory[0xFFF9];
}

void emulatorPlayAudio(Emulator* e, int32_t samples, uint8_t* buffer)
{
    if (samples < 0) samples = 0;
    e->sound = buffer;
    e->soundLength = 2 * samples;
    e->soundPosition = 0;
    e->instructions = 0;
    int64_t count = (int64_t)samples * 3800 / 441;
    int32_t step = e->w[EMU_ISMO5] ? 5 : 1;
    int64_t tick = e->w[EMU_TICK];   // within one period (snapshots included)
    for (int64_t i = 0; i < count; i++) {
        exe6809(e);
        tick += step;
        if (tick >= EMU_IRQ_TICKS) {
            tick -= EMU_IRQ_TICKS;
            e->w[EMU_TICK] = (int32_t)tick;
            emulatorIrq(e);
        }
    }
    e->w[EMU_TICK] = (int32_t)tick;
    soundFill(e, e->soundLength);
    e->sound = nullptr;
    e->soundLength = 0;
}

// ---------------------------------------------------------------------------
// Snapshots.

static void to7Put32(uint8_t* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

static int32_t get32(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

uint8_t* emulatorImage(Emulator* e, int32_t* size)
{
    if (!e->k7) e->w[EMU_K7LEN] = 0;
    if (!e->disk) e->w[EMU_DISKLEN] = 0;
    int64_t cart = e->w[EMU_CARTLEN], k7 = e->w[EMU_K7LEN], disk = e->w[EMU_DISKLEN];
    int64_t total = (int64_t)SNAPSHOT_FIXED + cart + k7 + disk;
    if (total > INT32_MAX) return nullptr;
    uint8_t* image = (uint8_t*)malloc((size_t)total);
    if (!image) return nullptr;
    uint8_t* p = image;
    to7Put32(p, SNAPSHOT_MAGIC);
    p += 4;
    for (int i = 0; i < EMU_STATE_WORDS; i++, p += 4) to7Put32(p, e->w[i]);
    ansiMemcpy(p, e->memory, EMU_MEMORY_SIZE);
    p += EMU_MEMORY_SIZE;
    ansiMemcpy(p, e->cart, (size_t)cart);
    p += cart;
    ansiMemcpy(p, e->k7, (size_t)k7);
    p += k7;
    ansiMemcpy(p, e->disk, (size_t)disk);
    *size = (int32_t)total;
    return image;
}

void emulatorImageRelease(Emulator*, uint8_t* image)
{
    free(image);
}

static uint8_t* copyMedia(const uint8_t* bytes, int32_t length)
{
    uint8_t* copy = (uint8_t*)ansiAlloc((size_t)length);
    if (copy) ansiMemcpy(copy, bytes, (size_t)length);
    return copy;
}

// What a snapshot's state word may hold, word by word: a snapshot is outside
// data, and the processor, the maps and the traps compute with these words
// as they stand, so each is brought back into the range the machine keeps it
// in (or the snapshot refused) before anything runs.
enum {
    WORD_ANY,       // only ever compared with known values
    WORD_FLAG,      // tested for non-zero: any such value becomes 1
    WORD_MASK,      // only the bits of `high` are kept
    WORD_CLAMP,     // brought into low..high
    WORD_WRAP,      // a counter that wraps at `high`: taken modulo high
    WORD_LENGTH,    // a length: the snapshot is refused outside low..high
    WORD_K7POS,     // clamped into 0..the cassette length (word 25, checked before)
    WORD_MO5BANK,   // one of the five bank bases, else the model's "no bank"
    WORD_BORDER,    // masked by the model's border mask when the screen is repainted
};

struct SnapshotWord {
    uint8_t rule;
    int32_t low;
    int32_t high;
};

static const SnapshotWord snapshotWords[EMU_STATE_WORDS] = {
    {WORD_ANY, 0, 0},                     // 0 model: reset compares it; creation takes any number
    {WORD_FLAG, 0, 1},                    // 1 TO7-70 map and traps
    {WORD_FLAG, 0, 1},                    // 2 MO5 map and traps
    {WORD_CLAMP, 0, 0xFFFF},              // 3 RAM top: a guest address
    {WORD_LENGTH, 0, EMU_CART_SIZE},      // 4 cartridge length: the store holds 64 KiB
    {WORD_MASK, 0, 0xC000},               // 5 cartridge bank offset: one of four 16 KiB banks
    {WORD_MO5BANK, 0, 0},                 // 6 MO5 bank base
    {WORD_MASK, 0, 0xFFFF},               // 7 PC: each register keeps its width
    {WORD_MASK, 0, 0xFFFF},               // 8 X
    {WORD_MASK, 0, 0xFFFF},               // 9 Y
    {WORD_MASK, 0, 0xFFFF},               // 10 U
    {WORD_MASK, 0, 0xFFFF},               // 11 S
    {WORD_MASK, 0, 0xFF},                 // 12 A
    {WORD_MASK, 0, 0xFF},                 // 13 B
    {WORD_MASK, 0, 0xFF},                 // 14 DP
    {WORD_MASK, 0, 0x1FF},                // 15 flag result: a 9-bit sum, C in bit 8
    {WORD_MASK, 0, 0x1FF},                // 16 overflow operand 1 (may copy the 9-bit result)
    {WORD_MASK, 0, 0x1FF},                // 17 overflow operand 2
    {WORD_MASK, 0, 0x1FF},                // 18 sign source: a 9-bit result, N in bit 7
    {WORD_MASK, 0, 0x1FF},                // 19 overflow result: a 9-bit result
    {WORD_MASK, 0, 0xFF},                 // 20 half-carry operand 1: a byte
    {WORD_MASK, 0, 0xFF},                 // 21 half-carry operand 2: a byte
    {WORD_MASK, 0, 0xD0},                 // 22 E, F and I in their CC positions
    {WORD_WRAP, 0, EMU_IRQ_TICKS},        // 23 interrupt tick counter: one period
    {WORD_BORDER, 0, 0},                  // 24 border
    {WORD_LENGTH, 0, INT32_MAX},          // 25 cassette length
    {WORD_K7POS, 0, 0},                   // 26 cassette position
    {WORD_WRAP, 0, 9},                    // 27 MO5 cassette bit counter: 0 to 8
    {WORD_LENGTH, 0, INT32_MAX},          // 28 disk length
    {WORD_FLAG, 0, 1},                    // 29 disk density: single 0, double 1
    {WORD_CLAMP, -1, 1},                  // 30 disk controller: none, single, double
    {WORD_MASK, 0, 0xFF},                 // 31 MO5 system PIA: byte registers
    {WORD_MASK, 0, 0xFF},                 // 32
    {WORD_MASK, 0, 0xFF},                 // 33
    {WORD_MASK, 0, 0xFF},                 // 34
    {WORD_MASK, 0, 0xFF},                 // 35 TO7 system PIA port A input
    {WORD_MASK, 0, 0xFF},                 // 36 port A output latch
    {WORD_MASK, 0, 0x80},                 // 37 control A flag: bit 7 alone
    {WORD_MASK, 0, 0xFF},                 // 38 port B input
    {WORD_MASK, 0, 0xFF},                 // 39 port B output latch
    {WORD_MASK, 0, 0x80},                 // 40 control B flag
    {WORD_MASK, 0, 0xFF},                 // 41 game PIA port A input
    {WORD_MASK, 0, 0xFF},                 // 42 port A output latch
    {WORD_MASK, 0, 0x80},                 // 43 control A flag
    {WORD_MASK, 0, 0xFF},                 // 44 port B input
    {WORD_MASK, 0, 0xFF},                 // 45 port B output latch
    {WORD_MASK, 0, 0x80},                 // 46 control B flag
};

// Brings word i of a machine being loaded into its range; 0, or -1 when the
// snapshot is to be refused. Words are taken in order, so a rule may rely on
// the words before it.
static int snapshotWord(Emulator* e, int i)
{
    const SnapshotWord& rule = snapshotWords[i];
    int32_t v = e->w[i];
    switch (rule.rule) {
    case WORD_FLAG:
        v = v != 0;
        break;
    case WORD_MASK:
        v &= rule.high;
        break;
    case WORD_CLAMP:
        v = v < rule.low ? rule.low : v > rule.high ? rule.high : v;
        break;
    case WORD_WRAP:
        v = (int32_t)((((int64_t)v % rule.high) + rule.high) % rule.high);
        break;
    case WORD_LENGTH:
        if (v < rule.low || v > rule.high) return -1;
        break;
    case WORD_K7POS:
        v = v < 0 ? 0 : v > e->w[EMU_K7LEN] ? e->w[EMU_K7LEN] : v;
        break;
    case WORD_MO5BANK: {
        int bank = v == 0xB000;
        for (int32_t n = 0; n < 4; n++) bank |= v == 0x12000 + n * 0x4000;
        // The other models never set the word: they leave it at 0.
        if (!bank) v = e->w[EMU_ISMO5] ? 0xB000 : 0;
        break;
    }
    }
    e->w[i] = v;
    return 0;
}

Emulator* emulatorFromImage(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length < SNAPSHOT_HEADER) return nullptr;
    if (get32(bytes) != SNAPSHOT_MAGIC) return nullptr;
    Emulator* e = (Emulator*)ansiAlloc(sizeof(Emulator));
    if (!e) return nullptr;
    ini6809(e);
    for (int i = 0; i < EMU_STATE_WORDS; i++) e->w[i] = get32(bytes + 4 + 4 * i);
    int refused = 0;
    for (int i = 0; i < EMU_STATE_WORDS && !refused; i++) refused = snapshotWord(e, i);
    int64_t cart = e->w[EMU_CARTLEN], k7 = e->w[EMU_K7LEN], disk = e->w[EMU_DISKLEN];
    if (refused || (int64_t)SNAPSHOT_FIXED + cart + k7 + disk != length) {
        ansiFree(e);
        return nullptr;
    }
    const uint8_t* p = bytes + SNAPSHOT_HEADER;
    ansiMemcpy(e->memory, p, EMU_MEMORY_SIZE);
    p += EMU_MEMORY_SIZE;
    ansiMemcpy(e->cart, p, (size_t)cart);
    p += cart;
    if (k7) {
        e->k7 = copyMedia(p, (int32_t)k7);
        if (!e->k7) {
            emulatorDelete(e);
            return nullptr;
        }
        p += k7;
    }
    if (disk) {
        e->disk = copyMedia(p, (int32_t)disk);
        if (!e->disk) {
            emulatorDelete(e);
            return nullptr;
        }
    }
    resetperiph(e);
    initscreen(e);
    repaintscreen(e);   // the border word too, masked first
    e->penX = -1;
    e->penY = -1;
    e->soundLevel = 0;
    return e;
}

// ---------------------------------------------------------------------------
// Natives.

static void to7Release(VmContext*, void* record) { emulatorDelete((Emulator*)record); }

static const ExternalType to7Type = {"To7", to7Release, nullptr};

Emulator* _to7Get(Value v) { return (Emulator*)nativeRecord(v, &to7Type); }

// Natives that give back their To7 drop the other arguments.
static int to7Self(VmThread* thread, int n)
{
    stackDrop(thread, n - 1);
    return 0;
}

static int to7PushMachine(VmThread* thread, int n, Emulator* e)
{
    nativePushRecord(thread, &to7Type, e, sizeof(Emulator));
    return nativeReturnTop(thread, n);
}

static int to7Create(VmThread* thread, void*)
{
    Value rom = stackGet(thread, 1);
    int32_t model = valToInt(stackGet(thread, 0));
    if (rom == NIL) return nativeReturn(thread, 2, NIL);
    Emulator* e = emulatorCreate((const uint8_t*)valStrStart(rom), valStrLength(rom), model);
    return to7PushMachine(thread, 2, e);
}

static int to7AddRom(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 3));
    Value rom = stackGet(thread, 2);
    if (e && rom != NIL)
        emulatorAddRom(e, (const uint8_t*)valStrStart(rom), valToInt(stackGet(thread, 1)), valStrLength(rom),
                       valToInt(stackGet(thread, 0)));
    return to7Self(thread, 4);
}

static int to7AddMemo7(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 2));
    Value cart = stackGet(thread, 1);
    if (e && cart != NIL) emulatorAddMemo7(e, (const uint8_t*)valStrStart(cart), valStrLength(cart));
    return to7Self(thread, 3);
}

static int to7AddK7(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 1));
    Value k7 = stackGet(thread, 0);
    if (e && k7 != NIL) emulatorAddK7(e, (const uint8_t*)valStrStart(k7), valStrLength(k7));
    return to7Self(thread, 2);
}

static int to7AddDisk(VmThread* thread, void*)
{
    int density = nativeMagic(thread);
    Emulator* e = _to7Get(stackGet(thread, 2));
    Value disk = stackGet(thread, 1);
    int32_t drive = valToInt(stackGet(thread, 0));
    if (e && disk != NIL) {
        const uint8_t* bytes = (const uint8_t*)valStrStart(disk);
        if (density)
            emulatorAddDD7(e, bytes, valStrLength(disk), drive);
        else
            emulatorAddD7(e, bytes, valStrLength(disk), drive);
    }
    return to7Self(thread, 3);
}

static int to7GetFreq(VmThread* thread, void*)
{
    return nativeReturn(thread, 0, valInt(emulatorGetFreq()));
}

static int to7GetAudioFreq(VmThread* thread, void*)
{
    return nativeReturn(thread, 0, valInt(emulatorGetAudioFreq()));
}

static int to7GetResolution(VmThread* thread, void*)
{
    int32_t width, height;
    emulatorGetResolution(&width, &height);
    stackPush(thread, valInt(width));
    stackPush(thread, valInt(height));
    stackDeftab(thread, 2);
    return 0;
}

static int to7Reset(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 0));
    if (e) emulatorReset(e);
    return 0;
}

// The frame scaled by a whole factor into a bitmap of exactly that size.
static void to7Picture(Emulator* e, Value bitmap)
{
    int32_t width, height, pitch;
    uint8_t* pixels = bitmapPixels(bitmap, &width, &height, &pitch);
    if (!pixels) return;
    int32_t k = width / EMU_FRAME_W;
    if (k < 1 || width != k * EMU_FRAME_W || height != k * EMU_FRAME_H) return;
    const uint32_t* frame = emulatorGetImage(e);
    for (int32_t r = 0; r < EMU_FRAME_H; r++) {
        for (int32_t dy = 0; dy < k; dy++) {
            uint8_t* p = pixels + (size_t)(r * k + dy) * (size_t)pitch;
            const uint32_t* src = frame + r * EMU_FRAME_W;
            for (int32_t c = 0; c < EMU_FRAME_W; c++) {
                uint32_t rgb = src[c];
                for (int32_t dx = 0; dx < k; dx++) {
                    p[0] = (uint8_t)rgb;
                    p[1] = (uint8_t)(rgb >> 8);
                    p[2] = (uint8_t)(rgb >> 16);
                    p[3] = 255;
                    p += 4;
                }
            }
        }
    }
}

static int to7Run(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 2));
    Value buffer = stackGet(thread, 1);
    if (e && buffer != NIL) {
        emulatorPlayAudio(e, valStrLength(buffer) / 2, (uint8_t*)valStrStart(buffer));
        to7Picture(e, stackGet(thread, 0));
    }
    return to7Self(thread, 3);
}

static int to7Pencil(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 3));
    if (e)
        emulatorSetPencil(e, valToInt(stackGet(thread, 2)), valToInt(stackGet(thread, 1)),
                          valToInt(stackGet(thread, 0)));
    return to7Self(thread, 4);
}

static int to7KeyDown(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 1));
    if (e) emulatorKeyDown(e, valToInt(stackGet(thread, 0)));
    return to7Self(thread, 2);
}

static int to7KeyUp(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 1));
    if (e) emulatorKeyUp(e, valToInt(stackGet(thread, 0)));
    return to7Self(thread, 2);
}

static int to7GetK7(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 0));
    return nativeReturn(thread, 1, e ? valInt(emulatorGetK7(e)) : NIL);
}

static int to7SetK7(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 1));
    if (e) emulatorSetK7(e, valToInt(stackGet(thread, 0)));
    return to7Self(thread, 2);
}

static int to7Joystick(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 6));
    if (e) {
        int32_t number = valToInt(stackGet(thread, 5));
        int32_t up = valToInt(stackGet(thread, 4)), down = valToInt(stackGet(thread, 3));
        int32_t left = valToInt(stackGet(thread, 2)), right = valToInt(stackGet(thread, 1));
        int32_t fire = valToInt(stackGet(thread, 0));
        if (number == 0)
            emulatorSetJoystick0(e, up, down, left, right, fire);
        else
            emulatorSetJoystick1(e, up, down, left, right, fire);
    }
    return to7Self(thread, 7);
}

static int to7Image(VmThread* thread, void*)
{
    Emulator* e = _to7Get(stackGet(thread, 0));
    Value result = NIL;
    if (e) {
        int32_t size = 0;
        uint8_t* image = emulatorImage(e, &size);
        if (image) {
            result = stackPushbinary(thread, image, size);
            emulatorImageRelease(e, image);
            stackDrop(thread, 1);
        }
    }
    return nativeReturn(thread, 1, result);
}

static int to7FromImage(VmThread* thread, void*)
{
    Value image = stackGet(thread, 0);
    if (image == NIL) return nativeReturn(thread, 1, NIL);
    Emulator* e = emulatorFromImage((const uint8_t*)valStrStart(image), valStrLength(image));
    return to7PushMachine(thread, 1, e);
}

static const NativeRow to7Rows[] = {
    NATIVE_ROW_TYPE("To7", 0),
    NATIVE_ROW_FUN("to7Create", to7Create, 2, "fun[S I]To7"),
    NATIVE_ROW_FUN("to7AddRom", to7AddRom, 4, "fun[To7 S I I]To7"),
    NATIVE_ROW_FUN("to7AddMemo7", to7AddMemo7, 3, "fun[To7 S I]To7"),
    NATIVE_ROW_FUN("to7AddK7", to7AddK7, 2, "fun[To7 S]To7"),
    NATIVE_ROW_FUN("to7GetFreq", to7GetFreq, 0, "fun[]I"),
    NATIVE_ROW_FUN("to7GetAudioFreq", to7GetAudioFreq, 0, "fun[]I"),
    NATIVE_ROW_FUN("to7GetResolution", to7GetResolution, 0, "fun[][I I]"),
    NATIVE_ROW_FUN("to7Reset", to7Reset, 1, "fun[To7]To7"),
    NATIVE_ROW_FUN("to7Run", to7Run, 3, "fun[To7 B Bitmap]To7"),
    NATIVE_ROW_FUN("to7Pencil", to7Pencil, 4, "fun[To7 I I I]To7"),
    NATIVE_ROW_FUN("to7KeyDown", to7KeyDown, 2, "fun[To7 I]To7"),
    NATIVE_ROW_FUN("to7KeyUp", to7KeyUp, 2, "fun[To7 I]To7"),
    NATIVE_ROW_FUN("to7GetK7", to7GetK7, 1, "fun[To7]I"),
    NATIVE_ROW_FUN("to7SetK7", to7SetK7, 2, "fun[To7 I]To7"),
    NATIVE_ROW_FUN("to7Joystick", to7Joystick, 7, "fun[To7 I I I I I I]To7"),
    NATIVE_ROW_MAGIC("to7AddD7", to7AddDisk, 3, "fun[To7 S I]To7", 0),
    NATIVE_ROW_MAGIC("to7AddDD7", to7AddDisk, 3, "fun[To7 S I]To7", 1),
    NATIVE_ROW_CONST("TO7", EMU_TO7, "I"),
    NATIVE_ROW_CONST("TO770", EMU_TO770, "I"),
    NATIVE_ROW_CONST("MO5", EMU_MO5, "I"),
    NATIVE_ROW_FUN("to7Image", to7Image, 1, "fun[To7]S"),
    NATIVE_ROW_FUN("to7FromImage", to7FromImage, 1, "fun[S]To7"),
};

static const NativeTable to7Table = NATIVE_TABLE("to7", to7Rows);

int to7Init(VmContext* context)
{
    return memoryAddNative(context, &to7Table, context, nullptr);
}
