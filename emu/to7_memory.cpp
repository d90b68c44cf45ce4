// Memory maps of the TO7, TO7-70 and MO5: which store an address reaches,
// the PIA, video, border and sound registers, and the frame repainted as
// video memory changes.
#include "emu/emulator.h"

// 0xB000 (no bank: the cartridge and ROM space itself) or a RAM bank's offset
// in the image; a snapshot's word was brought back to one of these on load.
static inline int32_t mo5Bank(const Emulator* e)
{
    // The base that the 0xB000..0xEFFF window is added to: with 0xB000 an address reads itself,
    // and with a bank base B it reads B + address - 0xB000.
    return e->w[EMU_MO5BANK];
}

static inline int cartIndex(const Emulator* e, int32_t address)
{
    // Adds the bank chosen by the last cartridge-space write and wraps at 64 KiB. For example,
    // with a 64 KiB cartridge a write to 0x0002 sets the bank to 0x8000, so 0x1234 then reads
    // cart[0x9234].
    return (int)(((uint32_t)e->w[EMU_CARTBANK] + (uint32_t)address) & 0xFFFFu);
}

// Data register of a PIA port: direction bits from the latch, the others from the input.
static inline int piaData(const Emulator* e, int32_t port, int latchWord, int inputWord)
{
    int dir = e->memory[port];
    // The two parts never share a bit, so the sum works as an OR. For example, direction 0x0F,
    // latch 0x35 and input 0xA2 give 0x05 + 0xA0 = 0xA5.
    return ((dir & e->w[latchWord]) + (e->w[inputWord] & ~dir)) & 0xFF;
}

static inline int piaControl(const Emulator* e, int32_t address, int flagWord)
{
    // Bit 7, the flag, comes from the emulator word; the other seven bits are the byte last
    // written to the control register.
    return (e->w[flagWord] & 0x80) | (e->memory[address] & 0x7F);
}

// The game PIA at base + 0x0C..0x0F, the same on every model; -1 when the
// address is none of its registers.
static int gamePiaRead(Emulator* e, int32_t address, int32_t base)
{
    // While bit 2 of a port's control register is clear, its data address reads the byte stored
    // there, the direction register, rather than the port's data.
    switch (address - base) {
    case 0x0C:
        return (e->memory[base + 0x0E] & 4) ? piaData(e, address, EMU_GAOUT, EMU_GAIN) : e->memory[address];
    case 0x0D:
        return (e->memory[base + 0x0F] & 4) ? piaData(e, address, EMU_GBOUT, EMU_GBIN) : e->memory[address];
    case 0x0E:
        return piaControl(e, address, EMU_GCAFLAG);
    case 0x0F:
        return piaControl(e, address, EMU_GCBFLAG);
    }
    // The caller falls back to the stored byte for the other I/O addresses.
    return -1;
}

// ---------------------------------------------------------------------------
// TO7 and TO7-70.

static int loadsto(Emulator* e, int32_t address, int is770)
{
    uint8_t* m = e->memory;
    if (address >= 0xE7C0 && address <= 0xE7FF) {
        switch (address) {
        case 0xE7C0:
            return 0x81;
        case 0xE7C8:
            // Port A reads its direction register while bit 2 of 0xE7CA is clear. Otherwise the
            // keyboard is scanned on each read, so the keys match port B's latch at that moment.
            if (!(m[0xE7CA] & 4)) return m[address];
            if (is770)
                keyscanto770(e);
            else
                keyscanto7(e);
            return piaData(e, address, EMU_PAOUT, EMU_PAIN);
        case 0xE7C9:
            // On the TO7-70, port B's data is read whatever its control bit says.
            if (!is770 && !(m[0xE7CB] & 4)) return m[address];
            return piaData(e, address, EMU_PBOUT, EMU_PBIN);
        case 0xE7CA:
            return piaControl(e, address, EMU_CAFLAG);
        case 0xE7CB:
            return piaControl(e, address, EMU_CBFLAG);
        }
        int game = gamePiaRead(e, address, 0xE7C0);
        return game >= 0 ? game : m[address];
    }
    // With bit 4 of 0xE7C9 set, the TO7-70 reads this 16 KiB from the copy 0x8000 higher. The same
    // bit steers writes at 549 and fetches at 710.
    if (is770 && address >= 0xA000 && address <= 0xDFFF && (m[0xE7C9] & 0x10)) return m[address + 0x8000];
    // Bit 0 of 0xE7C3 picks the plane: set reads the pixel bytes at the address itself, clear
    // reads the colour bytes at 0x10000..0x11FFF.
    if (address >= 0x4000 && address <= 0x5FFF) return (m[0xE7C3] & 1) ? m[address] : m[address + 0xC000];
    if (address < 0x4000) return e->cart[cartIndex(e, address)];
    return m[address];
}

int loadsto7(Emulator* e, int32_t address)
{
    return loadsto(e, address & 0xFFFF, 0);
}

int loadsto770(Emulator* e, int32_t address)
{
    return loadsto(e, address & 0xFFFF, 1);
}

static void stocsto(Emulator* e, int32_t address, int32_t value, int is770)
{
    uint8_t* m = e->memory;
    value &= 0xFF;
    int32_t ramTop = e->w[EMU_RAMTOP];
    if (address >= 0x6000 && address <= ramTop) {
        // In 0xA000..0xDFFF on the TO7-70, bit 3 of 0xE7C9 writes the low copy and bit 4 the high
        // one. Both, one or neither may be written.
        if (!is770 || address < 0xA000 || address > 0xDFFF) {
            m[address] = (uint8_t)value;
        } else {
            if (m[0xE7C9] & 0x08) m[address] = (uint8_t)value;
            if (m[0xE7C9] & 0x10) m[address + 0x8000] = (uint8_t)value;
        }
        return;
    }
    if (address > ramTop) {
        // Above the RAM top only the I/O window takes writes; any other write is dropped.
        if (address < 0xE7C0 || address > 0xE7FF) return;   // ROM
        int latch = -1;
        // With control bit 2 set, a data write goes only to the latch word and returns early. The
        // stored byte stays the direction register that reads show while the bit is clear.
        if (address == 0xE7C8 && (m[0xE7CA] & 4)) latch = EMU_PAOUT;
        if (address == 0xE7C9 && (m[0xE7CB] & 4)) latch = EMU_PBOUT;
        if (address == 0xE7CC && (m[0xE7CE] & 4)) latch = EMU_GAOUT;
        if (address == 0xE7CD && (m[0xE7CF] & 4)) latch = EMU_GBOUT;
        if (latch >= 0) {
            e->w[latch] = value;
            return;
        }
        if (address == 0xE7C1) emulatorSoundBit(e, (value >> 3) & 1);
        if (address == 0xE7C3) {
            // Bit 7 of 0xE7C3 always reads back set. The border colour is taken from the written
            // value through settour's mask.
            value |= 0x80;
            settour(e, value);
        }
        m[address] = (uint8_t)value;
        return;
    }
    if (address >= 0x4000 && address <= 0x5FFF) {
        int32_t position = address;
        if (m[0xE7C3] & 1) {
            m[address] = (uint8_t)value;
        } else {
            position = address + 0xC000;
            // The colour plane is ORed with colorMask, 0xC0 on the TO7. That sets both bits whose
            // clear state selects pastel in initscreen, so TO7 colours are never pastel.
            m[position] = (uint8_t)(value | e->colorMask);
        }
        // affcur gets the raw store position and maps it back to a byte offset itself.
        affcur(e, position);
        return;
    }
    if (address < 0x4000) {
        // A write into the cartridge space selects its bank.
        uint32_t mask = (uint32_t)e->w[EMU_CARTLEN] - 1u;
        // Address bits 0-1 pick a 16 KiB bank, masked to the cartridge size. A write to 0x0003
        // gives 0xC000 with a 64 KiB cartridge but 0 with a 16 KiB one.
        e->w[EMU_CARTBANK] = (int32_t)((((uint32_t)address & 3u) << 14) & mask);
    }
}

void stocsto7(Emulator* e, int32_t address, int32_t value)
{
    stocsto(e, address & 0xFFFF, value, 0);
}

void stocsto770(Emulator* e, int32_t address, int32_t value)
{
    stocsto(e, address & 0xFFFF, value, 1);
}

// ---------------------------------------------------------------------------
// MO5.

int loadsmo5(Emulator* e, int32_t address)
{
    uint8_t* m = e->memory;
    address &= 0xFFFF;
    // 0xA7E7 always reads 0.
    if (address == 0xA7E7) return 0;
    if (address >= 0xA7C0 && address <= 0xA7FF) {
        if (address == 0xA7C1) {
            // Reading port B scans the key that bits 4-6 (row) and 1-3 (column) of the port
            // select. The result goes into bit 7, which is a pressed key when clear.
            keyscanmo5(e);
            m[address] = (uint8_t)e->w[EMU_MO5PB];
            return m[address];
        }
        if (address == 0xA7C0) {
            // Bit 7 of port A shows whether a cassette is loaded.
            e->w[EMU_MO5PA] = (e->w[EMU_MO5PA] & ~0x80) | (e->k7 ? 0x80 : 0);
            m[address] = (uint8_t)e->w[EMU_MO5PA];
            return m[address];
        }
        int game = gamePiaRead(e, address, 0xA7C0);
        return game >= 0 ? game : m[address];
    }
    if (address >= 0xB000 && address <= 0xEFFF) return m[mo5Bank(e) + address - 0xB000];
    // On the MO5, bit 0 of 0xA7C0 set reaches the pixel plane at the address. When clear, it
    // reaches the colour plane at 0x10000 + address.
    if (address < 0x2000) return (m[0xA7C0] & 1) ? m[address] : m[0x10000 + address];
    return m[address];
}

void stocsmo5(Emulator* e, int32_t address, int32_t value)
{
    uint8_t* m = e->memory;
    address &= 0xFFFF;
    value &= 0xFF;
    if (address < 0x2000) {
        int32_t position = (m[0xA7C0] & 1) ? address : 0x10000 + address;
        m[position] = (uint8_t)value;
        affcur(e, position);
        return;
    }
    if (address <= e->w[EMU_RAMTOP]) {
        m[address] = (uint8_t)value;
        return;
    }
    if (address >= 0xB000 && address <= 0xEFFF) {
        int32_t base = mo5Bank(e);
        // Writes reach a RAM bank only when one is selected and bit 3 of 0xA7CB is set. The
        // unbanked cartridge space ignores them.
        if (base != 0xB000 && (m[0xA7CB] & 0x08)) m[base + address - 0xB000] = (uint8_t)value;
        return;
    }
    if (address < 0xA7C0 || address > 0xA7FF) return;
    switch (address) {
    case 0xA7CB:
        m[address] = (uint8_t)value;
        // Bit 2 selects banking, and bits 0-1 pick one of four 16 KiB banks from 0x12000. Value
        // 0x06 gives 0x1A000, so 0xB010 then reaches m[0x1A010].
        e->w[EMU_MO5BANK] = (value & 4) ? 0x12000 + (value & 3) * 0x4000 : 0xB000;
        return;
    case 0xA7C0:
        // Bits 7 (cassette present) and 5 (pen button, set by updatecray) are input and survive
        // the write. The border takes bits 1-4 through borderMask 0x1E.
        e->w[EMU_MO5PA] = (e->w[EMU_MO5PA] & 0xA0) | (value & 0x5F);
        m[address] = (uint8_t)e->w[EMU_MO5PA];
        settour(e, e->w[EMU_MO5PA]);
        return;
    case 0xA7C1:
        // Bit 7 keeps the last key-sense result; bit 0 drives the sound output.
        e->w[EMU_MO5PB] = (e->w[EMU_MO5PB] & 0x80) | (value & 0x7F);
        m[address] = (uint8_t)e->w[EMU_MO5PB];
        emulatorSoundBit(e, value & 1);
        return;
    case 0xA7C2:
    case 0xA7C3: {
        int word = address == 0xA7C2 ? EMU_MO5CA : EMU_MO5CB;
        e->w[word] = (e->w[word] & 0x80) | (value & 0x7F);
        m[address] = (uint8_t)e->w[word];
        return;
    }
    case 0xA7CC:
        // Unlike the TO7 path, a latched game-PIA write also falls through to the memory store
        // below.
        if (m[0xA7CE] & 4) e->w[EMU_GAOUT] = value;
        break;
    case 0xA7CD:
        if (m[0xA7CF] & 4) e->w[EMU_GBOUT] = value;
        break;
    }
    m[address] = (uint8_t)value;
}

// ---------------------------------------------------------------------------

int loads(Emulator* e, int32_t address)
{
    if (e->w[EMU_ISMO5]) return loadsmo5(e, address);
    if (e->w[EMU_IS770]) return loadsto770(e, address);
    return loadsto7(e, address);
}

void stocs(Emulator* e, int32_t address, int32_t value)
{
    if (e->w[EMU_ISMO5])
        stocsmo5(e, address, value);
    else if (e->w[EMU_IS770])
        stocsto770(e, address, value);
    else
        stocsto7(e, address, value);
}

const uint8_t* emulatorFetch(Emulator* e, int32_t pc)
{
    const uint8_t* m = e->memory;
    pc &= 0xFFFF;
    if (e->w[EMU_ISMO5]) {
        // Opcodes come from the same store that loads would read for the first byte. Following
        // bytes are taken from the returned pointer without mapping again.
        if (pc < 0x2000 && !(m[0xA7C0] & 1)) return m + 0x10000 + pc;
        if (pc >= 0xB000 && pc <= 0xEFFF) return m + mo5Bank(e) + pc - 0xB000;
        return m + pc;
    }
    // The cartridge window is checked first on both TO7 models.
    if (pc < 0x4000) return e->cart + cartIndex(e, pc);
    if (e->w[EMU_IS770]) {
        if (pc >= 0xA000 && pc <= 0xDFFF && (m[0xE7C9] & 0x10)) return m + pc + 0x8000;
        if (pc >= 0x4000 && pc <= 0x5FFF && !(m[0xE7C3] & 1)) return m + pc + 0xC000;
    }
    return m + pc;
}

void emulatorCounterStep(Emulator* e)
{
    if (e->w[EMU_ISMO5]) return;
    // A big-endian 16-bit counter at 0xE7C6 that each step advances by 10 and wraps at 16 bits.
    // For example, 0x12FA becomes 0x1304.
    uint32_t counter = ((uint32_t)e->memory[0xE7C6] << 8 | e->memory[0xE7C7]) + 10u;
    e->memory[0xE7C6] = (uint8_t)(counter >> 8);
    e->memory[0xE7C7] = (uint8_t)counter;
}

// ---------------------------------------------------------------------------
// Video.

uint32_t calcolor(int32_t colour, int pastel)
{
    uint32_t rgb = ((colour & 1) ? 0xFF0000u : 0) | ((colour & 2) ? 0x00FF00u : 0) | ((colour & 4) ? 0x0000FFu : 0);
    if (!pastel) return rgb;
    // Bits 0, 1 and 2 are red, green and blue. In pastel, white becomes orange 0xFF8000 and any
    // other colour gains 0x808080, so black turns grey and red becomes 0xFF8080.
    return (colour & 7) == 7 ? 0xFF8000u : rgb | 0x808080u;
}

void initscreen(Emulator* e)
{
    // 40 bytes of 8 pixels per line inside a 10-pixel border. For example, byte 41 lands on row 11
    // at x = 18.
    for (int o = 0; o < EMU_VIDEO_BYTES; o++) e->videoOffset[o] = (10 + o / 40) * EMU_FRAME_W + 10 + 8 * (o % 40);
    int mo5 = e->w[EMU_ISMO5] != 0;
    for (int b = 0; b < 256; b++) {
        if (mo5) {
            // On the MO5 the low nibble is the background and the high nibble the foreground, each
            // with its top bit as pastel. On the TO7 models bits 0-2 and 3-5 give the colours, and
            // pastel applies when bit 7 or 6 is clear.
            e->colorBack[b] = calcolor(b & 7, (b & 0x08) != 0);
            e->colorFore[b] = calcolor((b >> 4) & 7, (b & 0x80) != 0);
        } else {
            e->colorBack[b] = calcolor(b & 7, !(b & 0x80));
            e->colorFore[b] = calcolor((b >> 3) & 7, !(b & 0x40));
        }
    }
    if (mo5) {
        e->borderMask = 0x1E;
        e->colorMask = 0;
    } else if (e->w[EMU_IS770]) {
        e->borderMask = 0x74;
        e->colorMask = 0;
    } else {
        e->borderMask = 0x70;
        e->colorMask = 0xC0;
    }
}

void affcur(Emulator* e, int32_t position)
{
    if (e->w[EMU_ISMO5]) {
        if (position >= 0x10000) position -= 0x10000;
    } else {
        // A TO7 colour-plane position is 0x10000 + offset and a pixel-plane one is 0x4000 +
        // offset. For example, 0x10050 → 0x4050 → 0x50.
        if (position > 0x6000) position -= 0xC000;
        position -= 0x4000;
    }
    if (position < 0 || position >= EMU_VIDEO_BYTES) return;
    int pixels, colour;
    if (e->w[EMU_ISMO5]) {
        pixels = e->memory[position];
    } else {
        pixels = e->memory[0x4000 + position];
    }
    colour = e->memory[0x10000 + position];
    uint32_t fore = e->colorFore[colour], back = e->colorBack[colour];
    uint32_t* p = e->frame + e->videoOffset[position];
    // The most significant bit is the leftmost pixel.
    for (int i = 0; i < 8; i++) p[i] = (pixels & (0x80 >> i)) ? fore : back;
}

static void paintBorder(Emulator* e)
{
    int32_t v = e->w[EMU_BORDER];
    uint32_t colour;
    if (e->w[EMU_ISMO5])
        colour = calcolor((v >> 1) & 7, (v & 0x10) != 0);
    else if (e->w[EMU_IS770])
        colour = calcolor((v >> 4) & 7, !(v & 0x04));
    else
        colour = calcolor((v >> 4) & 7, 0);
    uint32_t* f = e->frame;
    for (int y = 0; y < EMU_FRAME_H; y++) {
        uint32_t* row = f + y * EMU_FRAME_W;
        // Only the 10-row bands at top and bottom and 10 columns at each side are painted; the
        // picture area is left alone.
        if (y < 10 || y >= EMU_FRAME_H - 10) {
            for (int x = 0; x < EMU_FRAME_W; x++) row[x] = colour;
        } else {
            for (int x = 0; x < 10; x++) row[x] = row[EMU_FRAME_W - 10 + x] = colour;
        }
    }
}

void settour(Emulator* e, int32_t value)
{
    value &= e->borderMask;
    // The border is repainted only when the masked value changes, so repaintscreen masks the word
    // and paints it unconditionally.
    if (value == e->w[EMU_BORDER]) return;
    e->w[EMU_BORDER] = value;
    paintBorder(e);
}

void repaintscreen(Emulator* e)
{
    if (e->w[EMU_ISMO5]) {
        for (int32_t o = 0; o < EMU_VIDEO_BYTES; o++) affcur(e, o);
    } else {
        // 0x4000..0x5F3F is 8000 pixel bytes; affcur fetches each one's colour byte itself.
        for (int32_t a = 0x4000; a <= 0x5F3F; a++) affcur(e, a);
    }
    e->w[EMU_BORDER] &= e->borderMask;
    paintBorder(e);
}

const uint32_t* screenGet(Emulator* e)
{
    return e->frame;
}

// ---------------------------------------------------------------------------
// Peripherals at creation.

void resetpia(Emulator* e)
{
    if (e->w[EMU_ISMO5]) {
        // These are the words from EMU_GAIN to EMU_GCBFLAG in index order.
        for (int i = EMU_GAIN; i <= EMU_GCBFLAG; i++) e->w[i] = 0;
        e->w[EMU_MO5PA] = 0;
        e->w[EMU_MO5PB] = 0;
        e->w[EMU_MO5CA] = 0xFF;
        e->w[EMU_MO5CB] = 0xFF;
        for (int a = 0xA7CC; a <= 0xA7CF; a++) e->memory[a] = 0;
    } else {
        for (int i = EMU_PAIN; i <= EMU_GCBFLAG; i++) e->w[i] = 0;
        for (int a = 0xE7C8; a <= 0xE7CF; a++) e->memory[a] = 0;
    }
}

void resetperiph(Emulator* e)
{
    for (int i = 0; i < EMU_KEY_SLOTS; i++) e->keys[i] = -1;
}

void iniperiph(Emulator* e)
{
    e->w[EMU_CARTBANK] = 0;
    e->w[EMU_TICK] = 0;
    e->soundPosition = 0;
    e->soundLevel = 0;
    initscreen(e);
    if (!e->w[EMU_ISMO5])
        for (int a = 0xE7CC; a <= 0xE7CF; a++) e->memory[a] = 0;
    e->penX = -1;
    e->penY = -1;
    ansiFree(e->k7);
    e->k7 = nullptr;
    e->w[EMU_K7LEN] = 0;
    e->w[EMU_K7POS] = 0;
    ansiFree(e->disk);
    e->disk = nullptr;
    e->w[EMU_DISKLEN] = 0;
    // With -1 here, newdisk's test of controller < density rejects any density of 0 or more until
    // defdisk runs.
    e->w[EMU_DISKCTRL] = -1;
    resetperiph(e);
    resetpia(e);
    // Both joysticks released: directions high, fire buttons up.
    e->w[EMU_GAIN] = 0xFF;
    e->w[EMU_GBIN] |= 0xC0;
    e->w[EMU_GCAFLAG] |= 0x80;
}
