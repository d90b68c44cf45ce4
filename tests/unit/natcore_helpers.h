// A fresh machine per test and helpers that build values on its stack (so
// they survive the collections of every allocation) and call natives of the
// core and float tables by name, as the interpreter does.
#ifndef YRL_TESTS_NATCORE_HELPERS_H
#define YRL_TESTS_NATCORE_HELPERS_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bootstrap.h"
#include "stdlib/stdlib_core.h"

struct NatFixture : ::testing::Test {
    VmContext* context = nullptr;
    VmThread* thread = nullptr;

    void SetUp() override
    {
        context = createYarlo(nullptr);
        ASSERT_NE(context, nullptr);
        thread = context->mainThread;
    }
    void TearDown() override { closeYarlo(context); }

    static const NativeRow* findRow(const char* name)
    {
        const NativeTable* tables[] = {
            &stdlibTableCore, &stdlibTableInt,    &stdlibTableList,  &stdlibTableTab,
            &stdlibTableSys,  &stdlibTableFixarg, &stdlibTableFloat,
        };
        for (const NativeTable* t : tables)
            for (int i = 0; i < t->count; i++)
                if (t->rows[i].name && !strcmp(t->rows[i].name, name) && t->rows[i].code >= 0)
                    return &t->rows[i];
        return nullptr;
    }

    // Calls the native over the arguments on the stack; the result stays on top.
    Value call(const char* name)
    {
        const NativeRow* row = findRow(name);
        EXPECT_NE(row, nullptr) << name;
        if (!row) return NIL;
        int32_t top = thread->top;
        int status = ((NativeFunction)row->value)(thread, context);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(thread->top, top - row->code + 1) << name << ": one result in place of the arguments";
        return stackGet(thread, 0);
    }

    Value pushBytes(const std::string& bytes)
    {
        return stackPushbinary(thread, bytes.data(), (int32_t)bytes.size());
    }
    Value pushString(const char* text) { return stackPushstring(thread, text); }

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

    static std::string str(Value v)
    {
        if (v == NIL) return "<nil>";
        return std::string(valStrStart(v), (size_t)valStrLength(v));
    }
    static std::vector<Value> ints(Value l)
    {
        std::vector<Value> out;
        for (; l != NIL; l = tabGet(l, 1)) out.push_back(tabGet(l, 0));
        return out;
    }
};

#endif
