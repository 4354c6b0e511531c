#pragma once
// File names as fxhost takes them: UTF-8 inside, UTF-16 at the system's
// wide-character calls, so that any name a user gives reaches the file
// system whole, and at any length (past MAX_PATH's 260 characters).
#include <cstdio>
#include <string>
#include <vector>

// The command line's words in UTF-8, read from the system in UTF-16: the
// ANSI argv that main receives turns every character outside the code page
// into '?'.
std::vector<std::string> utf8Arguments();

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

// PATH absolute, with the \\?\ prefix under which the file calls take any
// length; device names (\\.\) and names already so prefixed as they are.
std::wstring longPath(const std::string& path);

// fopen for any name; `mode` as fopen's.
FILE* openFile(const std::string& path, const char* mode);
