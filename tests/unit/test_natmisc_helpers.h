// A fresh machine per test with the file, big-integer and sound-buffer
// tables registered; natives are called by name through the interpreter's
// links, with their arguments on the VM stack as the interpreter leaves them.
#ifndef YRL_TESTS_NATMISC_HELPERS_H
#define YRL_TESTS_NATMISC_HELPERS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/bootstrap.h"
#include "core/interpreter.h"
#include "core/memory.h"
#include "stdlib/stdlib.h"
#include "util/filesystem.h"
#include "util/term.h"

struct NatmiscFixture : ::testing::Test {
    VmContext* context = nullptr;
    VmThread* thread = nullptr;
    FileStream systemLog{nullptr, nullptr};

    void SetUp() override
    {
        context = createYarlo(nullptr);
        ASSERT_NE(context, nullptr);
        thread = context->mainThread;
        ASSERT_EQ(stdlibFiles(context), 0);
        ASSERT_EQ(stdlibBignum(context), 0);
        ASSERT_EQ(stdlibBuf(context), 0);
        systemLog.file = tmpfile();
        ASSERT_NE(systemLog.file, nullptr);
        termSetlogsysfile(context->term, &systemLog);
        termSetmask(context->term, -1);
    }
    void TearDown() override
    {
        if (context) {
            termSetlogsysfile(context->term, nullptr);
            termSetloguserfile(context->term, nullptr);
            termEchoOnoff(context->term, 0);
            closeYarlo(context);
        }
        if (systemLog.file) fclose(systemLog.file);
    }

    // Everything written on the system channels so far; clears it.
    std::string takeLog()
    {
        std::string text;
        fflush(systemLog.file);
        rewind(systemLog.file);
        int c;
        while ((c = fgetc(systemLog.file)) != EOF) text += (char)c;
        fclose(systemLog.file);
        systemLog.file = tmpfile();
        return text;
    }

    // Calls the native over its arguments on the stack; the result stays on top.
    Value call(const char* name)
    {
        NativeLink* link = interpreterSearchLink(context->interpreter, name);
        EXPECT_NE(link, nullptr) << name;
        if (!link) return NIL;
        int32_t top = thread->top;
        int status = link->function(thread, link->userData);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(thread->top, top - link->arity + 1) << name << ": one result in place of the arguments";
        return stackGet(thread, 0);
    }

    Value pushBytes(const std::string& bytes)
    {
        return stackPushbinary(thread, bytes.data(), (int32_t)bytes.size());
    }
    Value pushInt(int32_t n) { return stackPush(thread, valInt(n)); }
    Value pushNil() { return stackPush(thread, NIL); }
    Value pop() { return stackPull(thread); }

    static std::string bytesOf(Value v)
    {
        if (v == NIL) return "nil";
        return std::string(valStrStart(v), (size_t)valStrLength(v));
    }
};

#endif
