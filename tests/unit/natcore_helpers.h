// The natives of the core and float tables called by name on a fresh
// machine, and helpers that build lists and tabs on its stack.
#ifndef YRL_TESTS_NATCORE_HELPERS_H
#define YRL_TESTS_NATCORE_HELPERS_H

#include <initializer_list>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "stdlib/stdlib_core.h"

struct NatFixture : MachineFixture {
    // Some tests read the log mask the machine starts with.
    NatFixture() { logMask = 0; }

    static const NativeRow* findRow(const char* name)
    {
        const NativeTable* tables[] = {
            &stdlibTableCore, &stdlibTableInt,    &stdlibTableList,  &stdlibTableTab,
            &stdlibTableSys,  &stdlibTableFixarg, &stdlibTableFloat,
        };
        for (const NativeTable* t : tables)
            if (const NativeRow* row = nativeRowNamed(t->rows, t->count, name)) return row;
        return nullptr;
    }

    // Calls the native over the arguments on the stack; the result stays on top.
    Value call(const char* name) { return callRow(findRow(name), name); }
    // Pushes the arguments (immediates or values already on the stack) first.
    Value call(const char* name, std::initializer_list<Value> args)
    {
        for (Value v : args) stackPush(thread, v);
        return call(name);
    }

    // [list] -> [h :: list]; h must be reachable from the stack or immediate.
    void cons(Value h)
    {
        Value cell = stackPushmalloc(thread, 2, BLOCK_TAB);
        ASSERT_NE(cell, NIL);
        memorySet(context, valToBlock(cell), 0, h);
        memorySet(context, valToBlock(cell), 1, stackGet(thread, 1));
        stackSet(thread, 1, cell);
        stackDrop(thread, 1);
    }
    // [list, h] -> [h :: list]
    void stackPop2Cons()
    {
        Value cell = stackPushmalloc(thread, 2, BLOCK_TAB);
        ASSERT_NE(cell, NIL);
        memorySet(context, valToBlock(cell), 0, stackGet(thread, 1));
        memorySet(context, valToBlock(cell), 1, stackGet(thread, 2));
        stackSet(thread, 2, cell);
        stackDrop(thread, 2);
    }
    // [list] -> [[a b] :: list]
    void consPair(Value a, Value b)
    {
        stackPush(thread, a);
        stackPush(thread, b);
        stackDeftab(thread, 2);
        stackPop2Cons();
    }
    Value pushIntList(const std::vector<int32_t>& items)
    {
        stackPush(thread, NIL);
        for (size_t i = items.size(); i-- > 0;) cons(valInt(items[i]));
        return stackGet(thread, 0);
    }
    Value pushIntTab(const std::vector<int32_t>& items)
    {
        for (int32_t n : items) stackPush(thread, valInt(n));
        return stackDeftab(thread, (int32_t)items.size());
    }

    static std::string str(Value v) { return textOf(v); }
    static std::vector<Value> ints(Value l)
    {
        std::vector<Value> out;
        for (; l != NIL; l = tabGet(l, 1)) out.push_back(tabGet(l, 0));
        return out;
    }
};

#endif
