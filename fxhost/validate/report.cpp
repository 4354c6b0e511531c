/*
 * Keeps a tally per group of checks, printing failures and figures as they come and a closing
 * table from the same tallies.
 */
#include <cstdio>

#include "fxhost/validate/validate.h"

void Report::begin(const std::string& group) {
    // A name begun twice gets two rows.
    groups_.push_back({group, 0, 0});
    printf("%s...\n", group.c_str());
    // Flushed at once, since TerminateProcess would discard buffered output.
    fflush(stdout);
}

// Needs an earlier begin(), as it counts into the last group; a pass prints nothing.
void Report::check(bool ok, const std::string& failure) {
    Group& g = groups_.back();
    ++g.cases;
    if (!ok) {
        ++g.failed;
        printf("  FAILED: %s\n", failure.c_str());
        fflush(stdout);
    }
}

void Report::figure(const std::string& line) {
    printf("  %s\n", line.c_str());
    fflush(stdout);
}

int Report::failures() const {
    int n = 0;
    for (const Group& g : groups_) n += g.failed;
    return n;
}

int Report::print() const {
    printf("\n%-14s %8s %8s\n", "group", "cases", "failed");
    int passed = 0, failed = 0;
    for (const Group& g : groups_) {
        printf("%-14s %8d %8d\n", g.name.c_str(), g.cases, g.failed);
        failed += g.failed;
        // 12 cases with 2 failed add 10.
        passed += g.cases - g.failed;
    }
    if (failed) printf("\neach failure is above, as a line \"  FAILED: ...\" under its group's name\n");
    printf("\n%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    return failed;
}
