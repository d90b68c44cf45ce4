// Hand-assembled programs for the interpreter and loader tests: a small
// assembler driven by the opcode table, a payload writer and a file packer.
#ifndef YRL_TESTS_INTERP_FIXTURE_H
#define YRL_TESTS_INTERP_FIXTURE_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/interpreter.h"
#include "core/opcodes.h"
#include "machine_fixture.h"
#include "util/buffer.h"
#include "util/lzw.h"

namespace asmtest {

inline void putInt(std::string& out, uint32_t n)
{
    for (int i = 0; i < 4; i++) out += (char)(n >> (8 * i) & 255);
}

inline int opcodeByName(const std::string& name)
{
    for (int n = 0; n < OP_COUNT; n++)
        if (name == opcodeName(n)) return n;
    return -1;
}

// Assembles one function body: "name operand" pairs separated by blanks,
// "label:" definitions, jump operands naming labels, ".byte n" for a raw
// byte; float operands are decimal or raw bits written 0x...
inline std::string assemble(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    std::string out;
    std::map<std::string, size_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        if (t.back() == ':') {
            labels[t.substr(0, t.size() - 1)] = out.size();
            continue;
        }
        if (t == ".byte") {
            out += (char)std::stoi(tokens.at(++i));
            continue;
        }
        int op = opcodeByName(t);
        if (op < 0) {
            ADD_FAILURE() << "unknown opcode " << t;
            return out;
        }
        out += (char)op;
        switch (opcodeOperandKind(op)) {
        case OPK_BYTE: out += (char)std::stoi(tokens.at(++i)); break;
        case OPK_JUMP:
            fixups.push_back({out.size(), tokens.at(++i)});
            putInt(out, 0);
            break;
        case OPK_WORD: {
            const std::string& w = tokens.at(++i);
            if (op == OP_FLOAT && w.compare(0, 2, "0x") != 0) {
                float f = std::stof(w);
                uint32_t bits;
                memcpy(&bits, &f, 4);
                putInt(out, bits);
            } else {
                putInt(out, (uint32_t)std::stoll(w, nullptr, 0));
            }
            break;
        }
        default: break;
        }
    }
    for (auto& f : fixups) {
        auto it = labels.find(f.second);
        if (it == labels.end()) {
            ADD_FAILURE() << "unknown label " << f.second;
            continue;
        }
        uint32_t w = (uint32_t)((int64_t)it->second - (int64_t)f.first);
        for (int k = 0; k < 4; k++) out[f.first + k] = (char)(w >> (8 * k) & 255);
    }
    return out;
}

struct Function {
    int32_t nargs;
    int32_t nlocals;
    std::string text;
};

struct Program {
    uint32_t globals = 0;
    std::vector<std::string> links;
    std::vector<std::string> strings;
    std::vector<Function> functions;   // the init function last
};

// The payload: globals count, link names, strings, function index, code.
inline std::string payload(const Program& p)
{
    std::string out;
    putInt(out, p.globals);
    for (auto& l : p.links) out += l + '\0';
    out += '\0';
    for (auto& s : p.strings) {
        putInt(out, (uint32_t)s.size());
        out += s;
    }
    putInt(out, 0xFFFFFFFFu);
    std::string code;
    std::vector<uint32_t> offsets;
    for (auto& f : p.functions) {
        offsets.push_back((uint32_t)code.size());
        putInt(code, (uint32_t)f.nargs);
        putInt(code, (uint32_t)f.nlocals);
        code += assemble(f.text);
    }
    for (uint32_t o : offsets) putInt(out, o);
    putInt(out, 0xFFFFFFFFu);
    return out + code;
}

// A compiled program file: magic, version, packed payload and trailer.
inline std::string packFile(const std::string& payload, uint32_t version = YRB_VERSION, bool trailer = true)
{
    std::string inner = payload;
    if (trailer) putInt(inner, YRB_MAGIC);
    ByteBuffer* buffer = bufferCreate();
    Yzip(inner.data(), (int64_t)inner.size(), buffer);
    std::string out;
    putInt(out, YRB_MAGIC);
    putInt(out, version);
    out.append(bufferGetstart(buffer), (size_t)bufferGetsize(buffer));
    bufferDelete(buffer);
    return out;
}

}  // namespace asmtest

// A machine with the test natives linked and helpers to run programs.
struct InterpFixture : MachineFixture {
    Interpreter* in = nullptr;

    void SetUp() override
    {
        MachineFixture::SetUp();
        in = context->interpreter;
        ASSERT_NE(in, nullptr);
    }

    int addNatives(const std::vector<std::pair<const char*, std::pair<NativeFunction, int>>>& rows)
    {
        for (auto& r : rows) {
            const NativeRow row = NATIVE_ROW_FUN(r.first, r.second.first, r.second.second, "");
            int status = interpreterAddNative(in, &row, 1, context);
            if (status) return status;
        }
        return 0;
    }

    int load(const asmtest::Program& p)
    {
        std::string bytes = asmtest::payload(p);
        return interpreterLoad(in, bytes.data(), (int)bytes.size());
    }

    // Loads from memory and runs the init function; the result is on top.
    int run(const asmtest::Program& p)
    {
        int status = load(p);
        if (status) return status;
        takeLog();   // the loader's lines
        return interpreterRun(thread);
    }

    // A program whose init function is the given code.
    int runCode(const std::string& text, int32_t nlocals = 4, uint32_t globals = 4,
                std::vector<std::string> strings = {"abc", "abc"})
    {
        asmtest::Program p;
        p.globals = globals;
        p.strings = strings;
        p.functions.push_back({1, nlocals, text});
        return run(p);
    }

    // The log without the collector's cycle lines (every allocation may end
    // cycles in the torture build).
    std::string takeMessages()
    {
        std::string log = takeLog(), out;
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find('\n', start);
            end = end == std::string::npos ? log.size() : end + 1;
            if (log.compare(start, 6, "#GC : ") != 0) out += log.substr(start, end - start);
            start = end;
        }
        return out;
    }

    Value top(int fromTop = 0) { return stackGet(thread, fromTop); }

    std::string fileIn(const std::string& name)
    {
        return std::string(::testing::TempDir()) + "yrl_interp_" + std::to_string(getpid()) + "_" + name;
    }
    void writeFile(const std::string& path, const std::string& bytes)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

#endif
