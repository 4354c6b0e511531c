/*
 * Collects the results of named groups of checks and prints them as they arrive, then again as a
 * summary. begin opens a group and check files its results under the latest one, so begin must
 * come first. Figures are kept apart and affect no count.
 */
#include <cstdio>

#include "fxhost/validate/validate.h"

void Report::begin(const std::string& group) {
    groups_.push_back({group, 0, {}});
    printf("%s...\n", group.c_str());
    // Flushed at once, so the group's name is out even if the process is terminated during it.
    fflush(stdout);
}

void Report::check(bool ok, const std::string& failure) {
    Group& g = groups_.back();
    ++g.cases;
    if (!ok) {
        g.failures.push_back(failure);
        printf("  FAILED: %s\n", failure.c_str());
        fflush(stdout);
    }
}

void Report::figure(const std::string& line) {
    figures_.push_back(line);
    printf("  %s\n", line.c_str());
    fflush(stdout);
}

int Report::failures() const {
    int n = 0;
    for (const Group& g : groups_) n += static_cast<int>(g.failures.size());
    return n;
}

// Passed is cases minus failures: 13 cases with 2 failures give 11. The failed total is returned.
int Report::print() const {
    printf("\n%-14s %8s %8s\n", "group", "cases", "failed");
    int passed = 0, failed = 0;
    for (const Group& g : groups_) {
        printf("%-14s %8d %8zu\n", g.name.c_str(), g.cases, g.failures.size());
        failed += static_cast<int>(g.failures.size());
        passed += g.cases - static_cast<int>(g.failures.size());
    }
    if (!figures_.empty()) printf("\nfigures:\n");
    for (const std::string& f : figures_) printf("  %s\n", f.c_str());
    for (const Group& g : groups_)
        for (const std::string& f : g.failures) printf("FAILED %s: %s\n", g.name.c_str(), f.c_str());
    printf("\n%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    return failed;
}
