// Keyboard, light pen, joysticks, cassette and disk, and the ROM traps that
// stand in for the monitor's cassette, light-pen and disk routines: the
// processor meets opcode 0x02 at a routine's entry, the work is done here on
// the registers and the monitor's variables, and the RTS that follows the
// trap returns to the routine's caller.
#include "emu/emulator.h"

// ---------------------------------------------------------------------------
// Keyboard. A matrix code is row << 4 | column; a table code adds 0x100 when
// the key needs shift (matrix code 0x00).

enum { KEY_SHIFT_SLOT = 10, KEY_RAW = 0x10000 };

static const uint16_t simplekey[128] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x21, 0x41, 0x11, 0x31, 0x13, 0x14, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00,
    0x00, 0x00, 0x00, 0x17, 0x61, 0x71, 0x51, 0x00,
    0x30, 0x127, 0x137, 0x147, 0x157, 0x167, 0x177, 0x176,
    0x166, 0x156, 0x24, 0x26, 0x60, 0x36, 0x50, 0x34,
    0x46, 0x27, 0x37, 0x47, 0x57, 0x67, 0x77, 0x76,
    0x66, 0x56, 0x124, 0x126, 0x160, 0x136, 0x150, 0x134,
    0x40, 0x125, 0x132, 0x112, 0x143, 0x145, 0x153, 0x163,
    0x173, 0x164, 0x172, 0x162, 0x152, 0x142, 0x170, 0x154,
    0x144, 0x123, 0x155, 0x133, 0x165, 0x174, 0x122, 0x110,
    0x120, 0x175, 0x135, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x146, 0x25, 0x32, 0x12, 0x43, 0x45, 0x53, 0x63,
    0x73, 0x64, 0x72, 0x62, 0x52, 0x42, 0x70, 0x54,
    0x44, 0x23, 0x55, 0x33, 0x65, 0x74, 0x22, 0x10,
    0x20, 0x75, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Host keys (X11 keysyms) that the table does not reach by their low byte.
static const int32_t filterTable[][2] = {
    {8, 22},
    {0xFF50, 30},   // Home
    {0xFF51, 8},    // Left
    {0xFF53, 9},    // Right
    {0xFF52, 10},   // Up
    {0xFF54, 11},   // Down
    {0xFF57, 12},   // End
    {0xFF63, 28},   // Insert
    {0xFFFF, 29},   // Delete
};

int32_t filterkey(int32_t code)
{
    // Applied in turn, each to the previous result; no result is the key of a
    // later row, so the first match is the answer.
    for (const auto& row : filterTable)
        if (code == row[0]) return row[1];
    return code;
}

void keyclean(Emulator* e)
{
    for (int i = 0; i < EMU_KEY_SLOTS; i++) e->keys[i] = -1;
}

// The table code of a key event, or -1 when the key maps to nothing.
// *both is set for the host code whose low byte is 3: two keys at once.
static int32_t keyTableCode(int32_t code, int* both)
{
    *both = 0;
    if (code >= KEY_RAW) return code - KEY_RAW;
    int32_t t = filterkey(code) & 0xFF;
    if (t == 3) {
        *both = 1;
        return -1;
    }
    if (t & 0x80) return -1;
    return simplekey[t];
}

void newkeydown(Emulator* e, int32_t code)
{
    if (code == 0) {
        keyclean(e);
        return;
    }
    int both;
    int32_t t = keyTableCode(code, &both);
    if (both) {
        e->keys[0] = 0x15;
        e->keys[1] = 0x12;
        return;
    }
    if (t < 0) return;
    e->keys[KEY_SHIFT_SLOT] = (t & 0x100) ? 0x00 : -1;
    int32_t m = t & 0xFF;
    int empty = -1;
    for (int i = 0; i < KEY_SHIFT_SLOT; i++) {
        if (e->keys[i] == m) return;
        if (e->keys[i] < 0 && empty < 0) empty = i;
    }
    e->keys[empty < 0 ? 0 : empty] = m;
}

void newkeyup(Emulator* e, int32_t code)
{
    int both;
    int32_t t = keyTableCode(code, &both);
    if (both) {
        e->keys[0] = e->keys[1] = -1;
        return;
    }
    if (t < 0) return;
    e->keys[KEY_SHIFT_SLOT] = -1;
    for (int i = 0; i < KEY_SHIFT_SLOT; i++)
        if (e->keys[i] == (t & 0xFF)) e->keys[i] = -1;
}

// Column bits of the keys held down in one row, cleared in 0xFF.
static int32_t keyRow(Emulator* e, int32_t row)
{
    int32_t v = 0xFF;
    for (int i = 0; i < EMU_KEY_SLOTS; i++) {
        int32_t k = e->keys[i];
        if (k >= 0 && (k >> 4) == row) v &= ~(1 << (k & 0x0F));
    }
    return v;
}

void keyscanto7(Emulator* e)
{
    // Every row whose line is low in port B's latch is read at once.
    int32_t v = 0xFF;
    for (int i = 0; i < EMU_KEY_SLOTS; i++) {
        int32_t k = e->keys[i];
        if (k >= 0 && !((e->w[EMU_PBOUT] >> (k >> 4)) & 1)) v &= ~(1 << (k & 0x0F));
    }
    e->w[EMU_PAIN] = v;
}

void keyscanto770(Emulator* e) { e->w[EMU_PAIN] = keyRow(e, 7 - (e->w[EMU_PBOUT] & 7)); }

void keyscanmo5(Emulator* e)
{
    int32_t p = e->w[EMU_MO5PB];
    int32_t v = keyRow(e, 7 - ((p >> 4) & 7));
    e->w[EMU_MO5PB] = (p & 0x7F) | (((v >> ((p >> 1) & 7)) & 1) << 7);
}

// ---------------------------------------------------------------------------
// Light pen and joysticks.

void updatecray(Emulator* e, int32_t x, int32_t y, int32_t button)
{
    int64_t px = (int64_t)x - 10, py = (int64_t)y - 10;
    if (px < 0 || px > 339 || py < 0 || py > 219) px = py = -1;
    e->penX = (int32_t)px;
    e->penY = (int32_t)py;
    if (e->w[EMU_ISMO5]) {
        if (button) e->w[EMU_MO5PA] |= 0x20;
        else e->w[EMU_MO5PA] &= ~0x20;
    } else {
        if (button) e->memory[0xE7C3] |= 0x02;
        else e->memory[0xE7C3] &= (uint8_t)~0x02;
    }
}

void getcray(Emulator* e, int32_t* x, int32_t* y)
{
    *x = e->penX;
    *y = e->penY;
}

// A pressed direction or button reads 0.
static void ioJoystick(Emulator* e, int shift, int32_t up, int32_t down, int32_t left, int32_t right)
{
    int32_t bits = (up ? 0 : 1) | (down ? 0 : 2) | (left ? 0 : 4) | (right ? 0 : 8);
    e->w[EMU_GAIN] = (e->w[EMU_GAIN] & ~(0x0F << shift)) | (bits << shift);
}

void joystick0(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire)
{
    ioJoystick(e, 0, up, down, left, right);
    if (fire) {
        e->w[EMU_GBIN] &= ~0x40;
        e->w[EMU_GCAFLAG] &= ~0x80;
    } else {
        e->w[EMU_GBIN] |= 0x40;
        e->w[EMU_GCAFLAG] |= 0x80;
    }
}

void joystick1(Emulator* e, int32_t up, int32_t down, int32_t left, int32_t right, int32_t fire)
{
    ioJoystick(e, 4, up, down, left, right);
    if (fire) e->w[EMU_GBIN] &= ~0x80;
    else e->w[EMU_GBIN] |= 0x80;
}

// ---------------------------------------------------------------------------
// Cassette: a raw byte stream read one byte at a time.

void newcass(Emulator* e, const uint8_t* bytes, int32_t length)
{
    ansiFree(e->k7);
    e->k7 = nullptr;
    e->w[EMU_K7LEN] = 0;
    e->w[EMU_K7POS] = 0;
    if (!bytes || length < 0) return;
    // An empty cassette is still a cassette in the recorder.
    e->k7 = (uint8_t*)ansiAlloc(length ? (size_t)length : 1);
    if (!e->k7) return;
    ansiMemcpy(e->k7, bytes, (size_t)length);
    e->w[EMU_K7LEN] = length;
}

void avanck7(Emulator* e, int32_t position)
{
    if (!e->k7) return;
    if (position < 0) position = 0;
    if (position > e->w[EMU_K7LEN]) position = e->w[EMU_K7LEN];
    e->w[EMU_K7POS] = position;
}

int32_t getk7count(Emulator* e) { return e->w[EMU_K7POS]; }

int32_t getk7(Emulator* e)
{
    int32_t pos = e->w[EMU_K7POS];
    if (!e->k7 || pos < 0 || pos >= e->w[EMU_K7LEN]) return -1;
    e->w[EMU_K7POS] = pos + 1;
    return e->k7[pos];
}

// ---------------------------------------------------------------------------
// Disk: one drive, 40 tracks of 16 sectors, flat image.

enum { DISK_TRACKS = 40, DISK_SECTORS = 16, DISK_DENSITY_PORT = 0xE7D8 };

void defdisk(Emulator* e, int32_t controller) { e->w[EMU_DISKCTRL] = controller; }

int newdisk(Emulator* e, const uint8_t* bytes, int32_t length, int32_t density, int32_t drive)
{
    if (drive != 0) return -1;
    ansiFree(e->disk);
    e->disk = nullptr;
    e->w[EMU_DISKLEN] = 0;
    if (!bytes || length <= 0 || e->w[EMU_DISKCTRL] < density) return -1;
    e->disk = (uint8_t*)ansiAlloc((size_t)length);
    if (!e->disk) return -1;
    ansiMemcpy(e->disk, bytes, (size_t)length);
    e->w[EMU_DENSITY] = density;
    if (e->w[EMU_DISKCTRL] == 1) {
        if (density == 0) e->memory[DISK_DENSITY_PORT] |= 0x80;
        else e->memory[DISK_DENSITY_PORT] &= 0x7F;
    }
    e->w[EMU_DISKLEN] = length;
    return 0;
}

// Checks shared by reads and writes; the image offset of the sector in
// *offset when the transfer may go on.
static int diskCheck(Emulator* e, int32_t drive, int32_t track, int32_t sector, int densityError,
                      int64_t* offset)
{
    if (!e->disk || drive != 0) return DISK_NODISK;
    int32_t portDensity = (e->memory[DISK_DENSITY_PORT] & 0x80) ? 0 : 1;
    if (e->w[EMU_DISKCTRL] != 0 && e->w[EMU_DENSITY] != portDensity) return densityError;
    if (track < 0 || track >= DISK_TRACKS) return DISK_NODISK;
    if (sector < 1 || sector > DISK_SECTORS) return DISK_BADSECTOR;
    int64_t size = e->w[EMU_DENSITY] ? 256 : 128;
    *offset = ((int64_t)track * DISK_SECTORS + sector - 1) * size;
    // A short image lacks the tracks beyond its end, as a missing disk would.
    if (*offset + size > e->w[EMU_DISKLEN]) return DISK_NODISK;
    return DISK_OK;
}

// Sector bytes go straight to or from the memory image; the buffer wraps
// within the 64 KiB guest space.
int readdisk(Emulator* e, int32_t drive, int32_t track, int32_t sector, int32_t buffer)
{
    int64_t offset = 0;
    int st = diskCheck(e, drive, track, sector, DISK_READDENSITY, &offset);
    if (st != DISK_OK) return st;
    int32_t size = e->w[EMU_DENSITY] ? 256 : 128;
    for (int32_t i = 0; i < size; i++) e->memory[(buffer + i) & 0xFFFF] = e->disk[offset + i];
    return DISK_OK;
}

int writedisk(Emulator* e, int32_t drive, int32_t track, int32_t sector, int32_t buffer)
{
    int64_t offset = 0;
    int st = diskCheck(e, drive, track, sector, DISK_WRITEDENSITY, &offset);
    if (st != DISK_OK) return st;
    int32_t size = e->w[EMU_DENSITY] ? 256 : 128;
    for (int32_t i = 0; i < size; i++) e->disk[offset + i] = e->memory[(buffer + i) & 0xFFFF];
    return DISK_OK;
}

// ---------------------------------------------------------------------------
// ROM traps. PC is the trap address + 1 when they run.

enum {
    MON_K7CMD = 0x6029,
    MON_K7STATUS = 0x602A,
    MON_DISKCMD = 0x6048,
    MON_DRIVE = 0x6049,
    MON_TRACK = 0x604A,
    MON_SECTOR = 0x604C,
    MON_DISKSTATUS = 0x604E,
    MON_BUFFER = 0x604F,
    MO5_K7BYTE = 0x2045,
};

static inline void ioCarry(Emulator* e, int set)
{
    if (set) e->w[EMU_RES] |= 0x100;
    else e->w[EMU_RES] &= ~0x100;
}

static int32_t mem16(Emulator* e, int32_t address) { return (e->memory[address] << 8) | e->memory[address + 1]; }
static int32_t memS8(Emulator* e, int32_t address) { return (e->memory[address] ^ 0x80) - 0x80; }

static void penTrap(Emulator* e)
{
    ioCarry(e, 0);
    e->w[EMU_X] = e->penX & 0xFFFF;
    e->w[EMU_Y] = e->penY & 0xFFFF;
}

static void cassetteTrap(Emulator* e, int32_t mask)
{
    ioCarry(e, 0);
    switch (e->memory[MON_K7CMD] & mask) {
    case 1:
        e->memory[MON_K7STATUS] = 1;
        break;
    case 2: {
        int32_t b = getk7(e);
        if (b < 0) {
            ioCarry(e, 1);
            e->memory[MON_K7STATUS] = 0x80;
            e->w[EMU_B] = 0xFF;
        } else {
            e->w[EMU_B] = b;
        }
        break;
    }
    case 4:
    case 8:
        break;
    default:
        e->memory[MON_K7STATUS] = 0x10;
        break;
    }
}

// A sector transfer by the monitor's variables: status 0 and C clear, or the
// error status with C set.
static void sectorTrap(Emulator* e, int write)
{
    int32_t drive = memS8(e, MON_DRIVE);
    int32_t track = mem16(e, MON_TRACK);
    int32_t sector = memS8(e, MON_SECTOR);
    int32_t buffer = mem16(e, MON_BUFFER);
    int st = write ? writedisk(e, drive, track, sector, buffer) : readdisk(e, drive, track, sector, buffer);
    e->memory[MON_DISKSTATUS] = (uint8_t)st;
    ioCarry(e, st != DISK_OK);
}

static void singleDensityTrap(Emulator* e)
{
    int32_t cmd = e->memory[MON_DISKCMD];
    if (cmd & 0x01) {
        e->memory[MON_DISKSTATUS] = 0x43;
        ioCarry(e, 0);
    } else if (cmd & 0x02) {
        sectorTrap(e, 0);
    } else if (cmd & 0x04) {
        ioCarry(e, 1);
    } else if (cmd & 0x08) {
        sectorTrap(e, 1);
    } else if (cmd & 0x10) {
        ioCarry(e, 1);
    } else if (cmd & 0x60) {
        ioCarry(e, 0);
    } else {
        e->memory[MON_DISKSTATUS] = 0x40;
        ioCarry(e, 1);
    }
}

static void diskTraps(Emulator* e, int32_t pc)
{
    if (e->w[EMU_DISKCTRL] == 0) {
        if (pc == 0xE075) singleDensityTrap(e);
        return;
    }
    if (pc == 0xE203) sectorTrap(e, 0);
    if (pc == 0xE17E) sectorTrap(e, 1);
    if (pc == 0xE30D || pc == 0xE240) ioCarry(e, 0);
}

void iosbto7(Emulator* e)
{
    int32_t pc = e->w[EMU_PC];
    if (pc == 0xFD3F) penTrap(e);
    if (pc == 0xFC10) cassetteTrap(e, 0x0F);
    diskTraps(e, pc);
}

void iosbto770(Emulator* e)
{
    int32_t pc = e->w[EMU_PC];
    if (pc == 0xFBD4) penTrap(e);
    if (pc == 0xF07D) cassetteTrap(e, 0x1F);
    diskTraps(e, pc);
}

void iosbmo5(Emulator* e)
{
    int32_t pc = e->w[EMU_PC];
    if (pc == 0xF549) {
        ioCarry(e, 0);
        stocl(e, e->w[EMU_S] + 6, e->penX & 0xFFFF);
        stocl(e, e->w[EMU_S] + 8, e->penY & 0xFFFF);
    }
    if (pc == 0xF182) {
        int32_t b = getk7(e);
        if (b >= 0) {
            e->w[EMU_A] = b;
            e->memory[MO5_K7BYTE] = (uint8_t)b;
        }
    }
    if (pc == 0xF169) {
        if (e->w[EMU_K7BIT] == 1) {
            e->w[EMU_A] = 0xFF;
        } else {
            e->w[EMU_A] = 0;
            e->memory[MO5_K7BYTE] = 1;
        }
        if (++e->w[EMU_K7BIT] >= 9) e->w[EMU_K7BIT] = 0;
    }
    // 0xF1B0: the routine only returns.
}

void iosb(Emulator* e)
{
    if (e->w[EMU_IS770]) iosbto770(e);
    else if (e->w[EMU_ISMO5]) iosbmo5(e);
    else iosbto7(e);
}
