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
// HeapBlock: header, next, then the slots. The header's low 32 bits hold the
// slot count << 2 | type; the block's colour (live, dead, gray, or a mark of
// the collector's own) takes its high 32 bits where the word has them, and a
// word of its own after the header otherwise.
enum { BLOCK_BYTES = 0, BLOCK_TAB = 1, BLOCK_EXT = 2 };

#if UINTPTR_MAX > 0xFFFFFFFFu
struct HeapBlock {
    uintptr_t header;   // colour << 32 | slot count << 2 | type
    HeapBlock* next;    // allocation or sweep list
    Value slots[1];     // slot count words (declared with one for the layout)
};
enum { BLOCK_HEADER_WORDS = 2 };
static inline uint32_t blockColour(const HeapBlock* b) { return (uint32_t)(b->header >> 32); }
static inline void blockSetColour(HeapBlock* b, uint32_t colour)
{
    b->header = (uintptr_t)(uint32_t)b->header | (uintptr_t)colour << 32;
}
#else
struct HeapBlock {
    uintptr_t header;   // slot count << 2 | type
    uintptr_t colour;
    HeapBlock* next;    // allocation or sweep list
    Value slots[1];     // slot count words (declared with one for the layout)
};
enum { BLOCK_HEADER_WORDS = 3 };
static inline uint32_t blockColour(const HeapBlock* b) { return (uint32_t)b->colour; }
static inline void blockSetColour(HeapBlock* b, uint32_t colour) { b->colour = colour; }
#endif
static_assert(sizeof(HeapBlock) == (BLOCK_HEADER_WORDS + 1) * sizeof(uintptr_t), "block layout");

static inline HeapBlock* valToBlock(Value v) { return (HeapBlock*)(v - 1); }
static inline Value valFromBlock(HeapBlock* b) { return (Value)b + 1; }
// A tab that the collector found holding no reference (thread stacks excepted)
// carries this bit above its slot count until a reference is stored into it:
// its scan is then skipped. Stores through memorySet keep it true.
static const uintptr_t BLOCK_NOREFS = (uintptr_t)1 << 31;
static inline uint32_t blockSize(const HeapBlock* b) { return ((uint32_t)b->header >> 2) & 0x1FFFFFFFu; }
static inline int blockType(const HeapBlock* b) { return (int)(b->header & 3); }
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
