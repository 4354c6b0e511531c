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

bool isValidationGroup(const std::string& name) {
    for (const Group& g : kGroups)
        if (name == g.name) return true;
    return false;
}

std::string validationGroupNames() {
    std::string names;
    for (const Group& g : kGroups) names += (names.empty() ? "" : ", ") + std::string(g.name);
    return names;
}

int runValidation(const ValidateOptions& options) {
    validationSeed = options.seed;
    SetUnhandledExceptionFilter(reportCrash);
    printf("validating %s at level %d, seed %u, soak of %d s\n", options.plugin.c_str(), options.level, options.seed,
           options.seconds);
    Report report;
    for (const Group& g : kGroups)
        if (options.only.empty() || options.only == g.name) g.run(options, report);
    return report.print() ? 1 : 0;
}
