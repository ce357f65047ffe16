// The abort point: where a fatal failure resumes. Start-up arms one for the life of
// the program; each extraction run arms its own and restores the previous one when it
// ends. Arming yields 0; control comes back later with ABORT_CANCEL or ABORT_FAIL.
//
//   AbortPoint point;
//   AbortPoint* saved = abortPoint;
//   int code;
//   ARM_ABORT_POINT(point, code);        // 0 now, the code after an abort
//   ...
//   abortPoint = saved;
#pragma once

#if defined(_WIN32)
// No C runtime in the stub: the compiler's own setjmp needs none.
typedef void* AbortJump[5];
#define ABORT_SETJMP(jump) __builtin_setjmp(jump)
#define ABORT_LONGJMP(jump) __builtin_longjmp(jump, 1)
#else
#include <setjmp.h>
typedef jmp_buf AbortJump;
#define ABORT_SETJMP(jump) setjmp(jump)
#define ABORT_LONGJMP(jump) longjmp(jump, 1)
#endif

enum AbortCode { ABORT_NONE = 0, ABORT_CANCEL = 1, ABORT_FAIL = 2 };

struct AbortPoint {
    AbortJump jump;
};

extern AbortPoint* abortPoint; // the point in force
extern int abortCode; // the code being carried back

// Must be a macro: the jump buffer is only valid while the arming frame lives.
#define ARM_ABORT_POINT(point, code)                                                                                   \
    do {                                                                                                               \
        abortPoint = &(point);                                                                                         \
        if (ABORT_SETJMP((point).jump))                                                                                \
            (code) = abortCode;                                                                                        \
        else                                                                                                           \
            (code) = ABORT_NONE;                                                                                       \
    } while (0)

[[noreturn]] void TakeAbortPoint(int code);

// Every box the core shows goes through here, and into the run's log. In a quiet run
// nothing is shown: the box takes its first answer (OK, Yes; Abort where a disk is
// wanted), as whoever started the run chose for the user.
int ShowBox(const char* text, const char* caption, unsigned type);

// The failure convention of the whole program.
// Each records the exit code its failure stands for; textType is BOX_TEXT_UTF8 or 0.
[[noreturn]] void ShowFatal(const char* text, unsigned textType = 0); // error box, then ABORT_FAIL
// The same for a folder or file not made or written.
[[noreturn]] void ShowWriteFailure(const char* text, unsigned textType = 0);
[[noreturn]] void AbortRun(); // ABORT_FAIL without a message: the user gave up
[[noreturn]] void FatalHeaderCorrupt(); // the fixed header-corrupt text
bool AskOkCancel(const char* text); // true for OK; false in a quiet run, where nobody can act on it

extern const char kProgramTitle[];
extern const char kHeaderCorruptText[];
