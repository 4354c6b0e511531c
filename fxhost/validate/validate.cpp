/*
 * Runs the validation groups in table order against one plug-in, gathers their cases in a single
 * Report and turns the outcome into the process exit code: 0 when all passed, 1 on failures, 2
 * when the requested group does not exist. The seed is stored and the crash filter installed
 * before the first group starts, so that a crash inside a group can still name both.
 */
#include "fxhost/validate/validate.h"

#include <windows.h>

#include <cstdio>

#include "fxhost/validate/common.h"

namespace {

uint32_t validationSeed;

// A crash ends the run with what it was doing, so that the seed reproduces it.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    printf("CRASH: exception 0x%08lx at %p during \"%s\" (seed %u)\n\n0 passed, 1 failed\n",
           info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, currentCase(), validationSeed);
    // Output to a pipe or file is buffered, and the process ends after this filter without
    // flushing it.
    fflush(stdout);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct Group {
    const char* name;
    void (*run)(const ValidateOptions&, Report&);
};
const Group kGroups[] = {
    {"lifecycle", validateLifecycle}, {"audio", validateAudio}, {"soak", validateSoak},
    {"reentry", validateReentry},     {"state", validateState},   {"fuzzing", validateFuzzing},
};

}  // namespace

int runValidation(const ValidateOptions& options) {
    validationSeed = options.seed;
    SetUnhandledExceptionFilter(reportCrash);
    printf("validating %s at level %d, seed %u, soak of %d s\n", options.plugin.c_str(), options.level, options.seed,
           options.seconds);
    Report report;
    bool known = options.only.empty();
    for (const Group& g : kGroups) {
        if (!options.only.empty() && options.only != g.name) continue;
        known = true;
        g.run(options, report);
    }
    if (!known) {
        fprintf(stderr, "fxhost validate: no group %s (lifecycle, audio, soak, reentry, state, fuzzing)\n", options.only.c_str());
        return 2;
    }
    return report.print() ? 1 : 0;
}
