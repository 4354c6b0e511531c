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

int runValidation(const ValidateOptions& options);  // the process exit code: 0 all passed

// The groups' results, printed as a table at the end.
class Report {
public:
    void begin(const std::string& group);
    void check(bool ok, const std::string& failure);  // one case of the current group
    void figure(const std::string& line);            // printed under the table, not judged
    int print() const;                                // the failures; prints the closing line
    int failures() const;

private:
    struct Group {
        std::string name;
        int cases = 0;
        std::vector<std::string> failures;
    };
    std::vector<Group> groups_;
    std::vector<std::string> figures_;
};

using Random = std::mt19937;

// The groups; each adds its cases to the report.
void validateLifecycle(const ValidateOptions& options, Report& report);
void validateAudio(const ValidateOptions& options, Report& report);
void validateSoak(const ValidateOptions& options, Report& report);
void validateReentry(const ValidateOptions& options, Report& report);
void validateState(const ValidateOptions& options, Report& report);
void validateFuzzing(const ValidateOptions& options, Report& report);
