/*
 * Scans and edits argv in place: a take closes the gap its words leave and lowers argc, so a later
 * scan sees only what remains.
 */
#include "fxhost/arguments.h"

#include <cstdlib>
#include <cstring>

std::string takeOption(int& argc, char** argv, const char* name, const std::string& fallback) {
    for (int k = 2; k + 1 < argc; ++k) {
        if (strcmp(argv[k], name) == 0) {
            const std::string value = argv[k + 1];
            // The terminating null moves too: with argc 6 and k 3, argv[3] and argv[4] take over
            // argv[5] and argv[6].
            for (int j = k; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            return value;
        }
    }
    return fallback;
}

bool takeFlag(int& argc, char** argv, const char* name) {
    for (int k = 2; k < argc; ++k) {
        if (strcmp(argv[k], name) == 0) {
            for (int j = k; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

bool hasOption(int argc, char** argv, int first, const char* name) {
    for (int k = first; k < argc; ++k)
        if (strcmp(argv[k], name) == 0) return true;
    return false;
}

bool parseCount(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    // "12x" stops strtol at the x and fails; `value` is written even then.
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}
