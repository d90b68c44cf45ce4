// Status codes and log channels shared by every layer.
#ifndef YRL_CORE_STATUS_H
#define YRL_CORE_STATUS_H

// Status codes of the compiler, the loader, the interpreter and natives.
enum {
    YRL_OK = 0,
    YRL_ERR_MEMORY = -1,    // "Out of memory"
    YRL_ERR_OPERAND = -2,   // "Unknown Operand"
    YRL_ERR_DIVISION = -3,  // "Division by zero"
    YRL_ERR_RETURN = -4,    // "Bad implementation on 'return'"
    YRL_ERR_SYNTAX = -5,    // "Syntax error"
    YRL_ERR_TYPE = -6,      // "Typechecking error"
    YRL_ERR_FILE = -7,      // "File not found"
    YRL_ERR_LINK = -8,      // "Link error"
};

// Log channels.
enum { LOG_SYS = 1, LOG_OPEN = 2, LOG_DIAG = 4, LOG_COMPILER = 8, LOG_PROGRAM = 16 };

#endif
