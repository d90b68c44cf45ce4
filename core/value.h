// Values and the layout of heap blocks: what a word holds and how a block
// lays out its header and slots.
#ifndef YRL_CORE_VALUE_H
#define YRL_CORE_VALUE_H

#include <cstdint>
#include <cstring>

// Value: one machine word. nil is 1, an integer is n << 1 in 32-bit arithmetic
// sign-extended, a float is the IEEE single with bit 0 cleared sign-extended,
// a reference is a block address + 1.
typedef uintptr_t Value;

static const Value NIL = 1;

static inline Value valInt(int32_t n)
{
    return (Value)(intptr_t)(int32_t)((uint32_t)n << 1);
}
static inline int32_t valToInt(Value v)
{
    return (int32_t)(uint32_t)v >> 1;   // arithmetic shift on every target we build
}
static inline Value valFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return (Value)(intptr_t)(int32_t)(bits & ~1u);
}
static inline float valToFloat(Value v)
{
    uint32_t bits = (uint32_t)v;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
static inline bool valIsNil(Value v) { return v == NIL; }
static inline bool valIsInt(Value v) { return (v & 1) == 0; }   // integers and floats
static inline bool valIsRef(Value v) { return (v & 1) != 0 && v != NIL; }

// ---------------------------------------------------------------------------
// HeapBlock: a header, then the slots. The header holds the block's type,
// slot count and colour (live, dead, gray, or a mark of the collector's
// own), its link in the allocation, sweep or free list, and the mark of the
// reachability pass.
//
// With 64-bit words the header is one word: a link is a block address,
// 8-byte aligned and below 2^47, which leaves the word's three low bits and
// its top 17 bits to the rest: the colour on top, where one shift reads
// it or its shade (its two high bits), then the slot count. A block of
// BLOCK_SIZE_FAR slots or more keeps its count in the word before its
// header (blockPrefixWords).
// With 32-bit words the colour and the link take a word each.
enum { BLOCK_BYTES = 0, BLOCK_TAB = 1, BLOCK_EXT = 2 };

#if UINTPTR_MAX > 0xFFFFFFFFu
struct HeapBlock {
    // colour << 61 | size << 48 | no references << 47 | link | pass mark << 2 | type
    uintptr_t header;
    Value slots[1];     // slot count words (declared with one for the layout)
};
enum { BLOCK_HEADER_WORDS = 1 };
static const uintptr_t BLOCK_LINK = 0x00007FFFFFFFFFF8u;
static const uintptr_t BLOCK_PASS = 4;
enum { BLOCK_COLOUR_SHIFT = 61, BLOCK_SIZE_SHIFT = 48, BLOCK_SIZE_FAR = 8191 };
static const uintptr_t BLOCK_NOREFS = (uintptr_t)1 << 47;
static inline uint32_t blockColour(const HeapBlock* b) { return (uint32_t)(b->header >> BLOCK_COLOUR_SHIFT); }
static inline uint32_t blockShade(const HeapBlock* b) { return (uint32_t)(b->header >> (BLOCK_COLOUR_SHIFT + 1)); }
static inline void blockSetColour(HeapBlock* b, uint32_t colour)
{
    b->header = (b->header & ~((uintptr_t)7 << BLOCK_COLOUR_SHIFT)) | (uintptr_t)colour << BLOCK_COLOUR_SHIFT;
}
static inline uint32_t blockSize(const HeapBlock* b)
{
    uint32_t size = (uint32_t)(b->header >> BLOCK_SIZE_SHIFT) & BLOCK_SIZE_FAR;
    return size != BLOCK_SIZE_FAR ? size : (uint32_t)((const uintptr_t*)b)[-1];
}
// Whether slot k is the block's: below the count in the header, or, for a
// far block, below the one before it. Below BLOCK_SIZE_FAR it is one test.
static inline bool blockHasSlot(const HeapBlock* b, uint32_t k)
{
    uint32_t size = (uint32_t)(b->header >> BLOCK_SIZE_SHIFT) & BLOCK_SIZE_FAR;
    return k < size || (size == BLOCK_SIZE_FAR && k < (uint32_t)((const uintptr_t*)b)[-1]);
}
static inline uint32_t blockPrefixWords(uint32_t slots) { return slots >= BLOCK_SIZE_FAR; }
// Whether a link can name the block: every user address of the systems we
// build for lies below 2^47.
static inline bool blockLinkable(const void* b) { return ((uintptr_t)b & ~BLOCK_LINK) == 0; }
static inline HeapBlock* blockNext(const HeapBlock* b) { return (HeapBlock*)(b->header & BLOCK_LINK); }
static inline const uintptr_t* blockLinkWord(const HeapBlock* b) { return &b->header; }
static inline uintptr_t* blockLinkWord(HeapBlock* b) { return &b->header; }
static inline void blockSetNext(HeapBlock* b, HeapBlock* next)
{
    b->header = (b->header & ~BLOCK_LINK) | (uintptr_t)next;
}
// A new block: its count, type, colour and link, no mark.
static inline void blockInit(HeapBlock* b, uint32_t slots, int type, uint32_t colour, HeapBlock* next)
{
    uint32_t size = slots;
    if (blockPrefixWords(slots)) {
        ((uintptr_t*)b)[-1] = slots;
        size = BLOCK_SIZE_FAR;
    }
    b->header = (uintptr_t)size << BLOCK_SIZE_SHIFT | (uintptr_t)colour << BLOCK_COLOUR_SHIFT | (uintptr_t)next |
                (uintptr_t)(type & 3);
}
#else
struct HeapBlock {
    uintptr_t header;   // no references << 31 | slot count << 2 | type
    uintptr_t colour;
    uintptr_t next;     // link | pass mark
    Value slots[1];     // slot count words (declared with one for the layout)
};
enum { BLOCK_HEADER_WORDS = 3 };
static const uintptr_t BLOCK_PASS = 1;
static const uintptr_t BLOCK_NOREFS = (uintptr_t)1 << 31;
static inline uint32_t blockColour(const HeapBlock* b) { return (uint32_t)b->colour; }
static inline uint32_t blockShade(const HeapBlock* b) { return (uint32_t)b->colour >> 1; }
static inline void blockSetColour(HeapBlock* b, uint32_t colour) { b->colour = colour; }
static inline uint32_t blockSize(const HeapBlock* b) { return ((uint32_t)b->header >> 2) & 0x1FFFFFFFu; }
static inline bool blockHasSlot(const HeapBlock* b, uint32_t k) { return k < blockSize(b); }
static inline uint32_t blockPrefixWords(uint32_t) { return 0; }
static inline bool blockLinkable(const void*) { return true; }
static inline HeapBlock* blockNext(const HeapBlock* b) { return (HeapBlock*)(b->next & ~BLOCK_PASS); }
static inline const uintptr_t* blockLinkWord(const HeapBlock* b) { return &b->next; }
static inline uintptr_t* blockLinkWord(HeapBlock* b) { return &b->next; }
static inline void blockSetNext(HeapBlock* b, HeapBlock* next) { b->next = (uintptr_t)next | (b->next & BLOCK_PASS); }
static inline void blockInit(HeapBlock* b, uint32_t slots, int type, uint32_t colour, HeapBlock* next)
{
    b->header = (uintptr_t)slots << 2 | (uintptr_t)(type & 3);
    b->colour = colour;
    b->next = (uintptr_t)next;
}
#endif
static_assert(sizeof(HeapBlock) == (BLOCK_HEADER_WORDS + 1) * sizeof(uintptr_t), "block layout");

static inline HeapBlock* valToBlock(Value v) { return (HeapBlock*)(v - 1); }
static inline Value valFromBlock(HeapBlock* b) { return (Value)b + 1; }
// A tab that the collector found holding no reference (thread stacks
// excepted) carries BLOCK_NOREFS until a reference is stored into it: its
// scan is then skipped. Stores through memorySet keep it true.
static inline int blockType(const HeapBlock* b) { return (int)(b->header & 3); }
// The reachability pass's mark (memory_gc.cpp), kept in the word of the link.
static inline bool blockPassMarked(const HeapBlock* b) { return (*blockLinkWord(b) & BLOCK_PASS) != 0; }
static inline void blockFlipPass(HeapBlock* b) { *blockLinkWord(b) ^= BLOCK_PASS; }
static inline void blockClearPass(HeapBlock* b) { *blockLinkWord(b) &= ~BLOCK_PASS; }
// The memory the system gave for the block, which the prefix precedes.
static inline void* blockMemory(HeapBlock* b) { return (uintptr_t*)b - blockPrefixWords(blockSize(b)); }
static inline Value* blockSlots(HeapBlock* b) { return b->slots; }

// Bytes block: slot 0 is the byte length, the bytes follow with a NUL.
static inline int32_t strLength(HeapBlock* b) { return (int32_t)b->slots[0]; }
static inline char* strStart(HeapBlock* b) { return (char*)&b->slots[1]; }
static inline int32_t valStrLength(Value v) { return strLength(valToBlock(v)); }
static inline char* valStrStart(Value v) { return strStart(valToBlock(v)); }
// A string handed to the system as a path: null for nil and for a string
// holding a NUL byte, where the path would end early and name another file.
static inline const char* valStrPath(Value v)
{
    if (!valIsRef(v)) return nullptr;
    const char* s = valStrStart(v);
    return memchr(s, 0, (size_t)valStrLength(v)) ? nullptr : s;
}
// One slot for the length, then room for the bytes and the NUL: (length >> 3) + 2
// with 8-byte words; counted in this build's words so that i386 has room too.
static inline uint32_t bytesSlotCount(uint32_t length) { return (uint32_t)(length / sizeof(Value)) + 2; }

// Tab slot access for readers (stores go through memorySet).
static inline Value tabGet(Value tab, int i) { return valToBlock(tab)->slots[i]; }
static inline int32_t tabSize(Value tab) { return (int32_t)blockSize(valToBlock(tab)); }

// External object: slot 0 record, slot 1 its ExternalType, slot 2 the
// type's mark (read by the collector without the detour).
struct VmContext;
typedef void (*ExternalRelease)(VmContext* context, void* record);
typedef void (*ExternalMark)(VmContext* context, void* record);

// One description per kind of native record: its release writes "Forget
// <name> <record>" on channel 4 (no line for a null name), then calls
// release, which frees the record; mark marks the values the record holds
// (null for none).
struct ExternalType {
    const char* name;
    ExternalRelease release;
    ExternalMark mark;
};

static inline void* externalRecord(Value v)
{
    if (!valIsRef(v)) return nullptr;
    return (void*)valToBlock(v)->slots[0];
}

#endif
