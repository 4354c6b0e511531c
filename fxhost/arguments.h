#pragma once
// The words after a command (argv[2..argc)), as the commands take them.
#include <string>

// Takes "NAME VALUE" out of the arguments after the command; `fallback` when it is not there.
std::string takeOption(int& argc, char** argv, const char* name, const std::string& fallback);
// Takes the flag NAME out of the arguments after the command; whether it was there.
bool takeFlag(int& argc, char** argv, const char* name);
// Whether NAME is among argv[first..argc).
bool hasOption(int argc, char** argv, int first, const char* name);
// A whole number from `low` to `high`, all of TEXT.
bool parseCount(const std::string& text, long low, long high, long& value);
