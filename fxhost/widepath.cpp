/*
 * Converts names between UTF-8 and UTF-16 around the Windows calls: openFile passes a path through
 * longPath, which widens it, and utf8Arguments narrows each word of the command line.
 */
#include "fxhost/widepath.h"

#include <windows.h>
#include <shellapi.h>

std::vector<std::string> utf8Arguments() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // If the split fails, `words` is null and the result is empty.
    for (int k = 0; words && k < count; ++k) arguments.push_back(narrow(words[k]));
    LocalFree(words);
    return arguments;
}

std::wstring widen(const std::string& utf8) {
    // The first call only measures; with an explicit length no terminator is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], length, nullptr, nullptr);
    return utf8;
}

std::wstring longPath(const std::string& path) {
    const std::wstring name = widen(path);
    // Without a buffer the returned length includes the terminator; the second call's does not, so
    // the resize drops it.
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) return name;
    std::wstring full(length, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), length, &full[0], nullptr));
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
    // A share needs its own form: \\server\share\a becomes \\?\UNC\server\share\a.
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(longPath(path).c_str(), widen(mode).c_str());
}
