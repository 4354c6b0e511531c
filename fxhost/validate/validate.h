#pragma once
// fxhost validate: a plug-in of this host protocol checked through the
// protocol alone, in groups of cases; every failure names the seed and the
// input that reproduce it.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct ValidateOptions {
    std::string plugin;
    std::string baseline;  // a reference plug-in of the same runtime for the life cycle; "none": no allowance
    int level = 1;         // 1: the CI level, a few minutes; 2 and up: longer and wider
    int seconds = 20;      // the concurrency soak
    uint32_t seed = 1;
    std::string only;      // one group by name, or all
    bool expectMutex = false;  // the plug-in is known to take a mutex: seeing none means the wrapping is broken
};

// The process's exit codes: the options refused (fxhost's front) is 2, a
// thread stuck for 10 s (the soak's watchdog) 3.
constexpr int kExitPassed = 0, kExitFailed = 1, kExitRefused = 2, kExitStuck = 3, kExitCrash = 4;

int runValidation(const ValidateOptions& options);  // one of the exit codes above
bool isValidationGroup(const std::string& name);
std::string validationGroupNames();  // "lifecycle, audio, ..."

// The groups' results: each failure and figure printed once, in its group,
// as it comes; at the end a table of the counts only.
class Report {
public:
    void begin(const std::string& group);
    void check(bool ok, const std::string& failure);  // one case of the current group
    void figure(const std::string& line);            // not judged
    int print() const;                                // the table and the closing line; the failures
    int failures() const;

private:
    struct Group {
        std::string name;
        int cases = 0;
        int failed = 0;
    };
    std::vector<Group> groups_;
};

using Random = std::mt19937;

// The groups; each adds its cases to the report.
void validateLifecycle(const ValidateOptions& options, Report& report);
void validateAudio(const ValidateOptions& options, Report& report);
void validateSoak(const ValidateOptions& options, Report& report);
void validateReentry(const ValidateOptions& options, Report& report);
void validateState(const ValidateOptions& options, Report& report);
void validateFuzzing(const ValidateOptions& options, Report& report);
