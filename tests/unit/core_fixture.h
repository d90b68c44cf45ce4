// A fresh machine per test, with its system log captured in a temporary file.
#ifndef YRL_TESTS_CORE_FIXTURE_H
#define YRL_TESTS_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/bootstrap.h"
#include "core/memory.h"
#include "util/filesystem.h"
#include "util/term.h"

struct CoreFixture : ::testing::Test {
    VmContext* context = nullptr;
    VmThread* thread = nullptr;
    FileStream systemLog{nullptr, nullptr};

    void SetUp() override
    {
        context = createYarlo(nullptr);
        ASSERT_NE(context, nullptr);
        thread = context->mainThread;
        systemLog.file = tmpfile();
        ASSERT_NE(systemLog.file, nullptr);
        termSetlogsysfile(context->term, &systemLog);
        termSetmask(context->term, -1);
    }
    void TearDown() override
    {
        if (context) {
            termSetlogsysfile(context->term, nullptr);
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
    // Ends the cycle under way: the next steps belong to a fresh cycle.
    void freshCycle() { memoryFullGC(context); }
};

#endif
