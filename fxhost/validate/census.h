#pragma once
// What the process holds: kernel handles, GDI and USER objects, private
// committed memory. Under Wine GetProcessHandleCount and GetGuiResources
// answer 0, so the counts come from the handle tables themselves.
#include <cstdint>
#include <string>

struct Census {
    int kernel = 0, gdi = 0, user = 0;
    int64_t privateBytes = 0;
    static Census take();
    std::string text() const;
};
