#include "fxhost/validate/validate.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "fxhost/validate/common.h"
#include "fxhost/validate/mutexwatch.h"

namespace {

uint32_t validationSeed;

// A crash ends the run with what it was doing, so that the seed reproduces it.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    printf("CRASH: exception 0x%08lx at %p during \"%s\" (seed %u)\n\n0 passed, 1 failed\n",
           info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, currentCase(), validationSeed);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), kExitCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Every group drives the exports it finds at load: without them there is
// nothing to check, and each call would jump to address 0.
bool pluginLoads(const std::string& path) {
    FxHost host;
    return host.load(path);
}

struct Group {
    const char* name;
    void (*run)(const ValidateOptions&, Report&);
};
const Group kGroups[] = {
    {"lifecycle", validateLifecycle}, {"audio", validateAudio}, {"soak", validateSoak},
    {"reentry", validateReentry},     {"state", validateState},   {"fuzzing", validateFuzzing},
};

// A figure of the watch that went missing must not read as a clean count.
void warnOfUncountedThreads(Report& report) {
    static long warned = 0;
    const long now = unrecordedThreads();
    if (now == warned) return;
    warned = now;
    report.figure("WARNING: " + std::to_string(now) + " thread(s) that touched the plug-in's mutexes or allocator "
                  "while " + std::to_string(recordedThreadsAtMost()) +
                  " live threads held every record went unrecorded: their waits, holds and allocator calls are counted "
                  "nowhere, and a case measured on one of them shows none");
}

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
    if (!pluginLoads(options.plugin)) {
        report.begin("loading");
        report.check(false, "the plug-in does not load or lacks its exports at ordinals 10, 20, 30, 40");
        report.print();
        return kExitFailed;
    }
    for (const Group& g : kGroups) {
        if (!options.only.empty() && options.only != g.name) continue;
        g.run(options, report);
        warnOfUncountedThreads(report);
    }
    return report.print() ? kExitFailed : kExitPassed;
}
