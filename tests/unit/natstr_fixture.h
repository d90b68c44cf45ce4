// The string table's natives called by name on a fresh machine, and their
// results shown as short texts that tests compare.
#ifndef YRL_TESTS_NATSTR_FIXTURE_H
#define YRL_TESTS_NATSTR_FIXTURE_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "stdlib/stdlib_str.h"

struct StrFixture : MachineFixture {
    // Diagnostics only: the collector's cycle lines would mix in.
    StrFixture() { logMask = LOG_DIAG; }

    // Calls the native over the argc arguments on top of the stack; its one
    // result stays on top.
    Value callOver(const char* name, size_t argc)
    {
        const NativeRow* row = nativeRowNamed(stdlibTableStr.rows, stdlibTableStr.count, name);
        EXPECT_NE(row, nullptr) << name;
        if (!row) return NIL;
        EXPECT_EQ((size_t)row->code, argc) << name;
        return callNative(name, (NativeFunction)row->value, context, (int32_t)argc, row->magic);
    }
    // Pushes the arguments (immediates or values already on the stack),
    // calls the native and leaves its one result on top.
    Value call(const char* name, std::initializer_list<Value> args)
    {
        for (Value v : args) stackPush(thread, v);
        return callOver(name, args.size());
    }

    // Drops every value pushed since the mark.
    void dropTo(int32_t mark) { stackDrop(thread, thread->top - mark); }

    // The native over one string, its result shown by f; the stack is left
    // as it was.
    template <typename F> std::string showCall(const char* name, const std::string& text, F f)
    {
        int32_t mark = thread->top;
        std::string shown = f(call(name, {S(text)}));
        dropTo(mark);
        return shown;
    }

    Value S(const std::string& bytes) { return pushBytes(bytes); }

    // A list of the values on top of the stack, in push order.
    Value listOf(int n)
    {
        stackPush(thread, NIL);
        for (int i = 0; i < n; i++) stackDeftab(thread, 2);
        return stackGet(thread, 0);
    }
    // A list of strings; nullptr items are nil.
    Value strList(std::initializer_list<const char*> items)
    {
        for (const char* s : items) s ? S(s) : stackPush(thread, NIL);
        return listOf((int)items.size());
    }

    static std::string bytes(Value v) { return textOf(v); }

    // 'text' with \xHH for bytes outside 32..126 and for the quote and backslash.
    static std::string quote(Value v)
    {
        if (v == NIL) return "nil";
        std::string out = "'";
        for (unsigned char c : bytes(v)) {
            if (c < 32 || c > 126 || c == '\'' || c == '\\') {
                char e[8];
                snprintf(e, sizeof e, "\\x%02x", c);
                out += e;
            } else {
                out += (char)c;
            }
        }
        return out + "'";
    }

    // A list shown as [a b c] with each element shown by f.
    template <typename F> static std::string showList(Value l, F f)
    {
        std::string out = "[";
        for (; l != NIL; l = tabGet(l, 1)) {
            if (out.size() > 1) out += ' ';
            out += f(tabGet(l, 0));
        }
        return out + "]";
    }
    static std::string showStrings(Value l)
    {
        if (l == NIL) return "nil";
        return showList(l, quote);
    }
    static std::string showLines(Value l)
    {
        if (l == NIL) return "nil";
        return showList(l, [](Value line) { return line == NIL ? std::string("nil") : showStrings(line); });
    }

    static std::string number(float f)
    {
        char text[32];
        snprintf(text, sizeof text, "%.9g", (double)f);
        return text;
    }

    // Json values: S'..' N<%.9g> O{'k':v ...} A[v ...] true false null.
    static std::string showJson(Value v)
    {
        if (v == NIL) return "nil";
        Value arg = tabSize(v) > 1 ? tabGet(v, 1) : NIL;
        switch (valToInt(tabGet(v, 0))) {
        case 0: return "S" + quote(arg);
        case 1: return "N" + number(valToFloat(arg));
        case 2: {
            std::string out = "O{";
            for (Value l = arg; l != NIL; l = tabGet(l, 1)) {
                Value pair = tabGet(l, 0);
                if (out.size() > 2) out += ' ';
                out += quote(tabGet(pair, 0)) + ":" + showJson(tabGet(pair, 1));
            }
            return out + "}";
        }
        case 3: {
            std::string out = "A[";
            for (int32_t i = 0; i < tabSize(arg); i++) out += (i ? " " : "") + showJson(tabGet(arg, i));
            return out + "]";
        }
        case 4: return valToInt(arg) ? "true" : "false";
        case 5: return tabSize(v) == 1 ? "null" : "null?";
        }
        return "??";
    }

    // Xml values: <name a='v' ...>children</> with text nodes quoted.
    static std::string showXml(Value v)
    {
        if (v == NIL) return "nil";
        if (valToInt(tabGet(v, 0)) == 1) return quote(tabGet(v, 1));
        Value tag = tabGet(v, 1);
        std::string out = "<" + bytes(tabGet(tag, 0));
        for (Value l = tabGet(tag, 1); l != NIL; l = tabGet(l, 1))
            out += " " + bytes(tabGet(tabGet(l, 0), 0)) + "=" + quote(tabGet(tabGet(l, 0), 1));
        if (tabGet(tag, 2) == NIL) return out + "/>";
        out += ">";
        for (Value l = tabGet(tag, 2); l != NIL; l = tabGet(l, 1)) out += showXml(tabGet(l, 0));
        return out + "</>";
    }
};

#endif
