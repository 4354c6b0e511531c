/*
 * Holds the state that the rest of the module shares and derives its folder and help paths from
 * the module's own file name. Each path builds on the one before, so one that does not fit is left
 * empty and empties those after it. Host notifications use a window message id that
 * registerNotifyMessage must obtain before the first notifyHost.
 */
#include "host/module.h"

#include <cstring>

#include "host/messages.h"

HINSTANCE moduleInstance;
FxHostBlock* hostBlock;

HWND hostWindow;
HFONT hostFont;
int32_t pluginId;
uint32_t firstReturnRoute;
uint32_t firstOutputRoute;
int32_t sampleRate = kFallbackSampleRate;
int32_t hostAudioSetting;

int32_t screenWidth;
int32_t screenHeight;
int32_t hostRunMode;
bool moduleShutDown;

char moduleFolder[kPathChars];
char presetFolder[kPathChars];
char helpFilePath[kPathChars];

namespace {
UINT notifyMessageId;

// dst = a + b when it fits in kPathChars; otherwise "" and false.
bool joinPath(char* dst, const char* a, const char* b) {
    size_t lengthA = strlen(a);
    size_t lengthB = strlen(b);
    // An empty a counts as failure, which carries a failed earlier step onward; the + 1 is the
    // NUL.
    if (lengthA == 0 || lengthA + lengthB + 1 > static_cast<size_t>(kPathChars)) {
        dst[0] = '\0';
        return false;
    }
    memmove(dst, a, lengthA);
    memcpy(dst + lengthA, b, lengthB + 1);
    return true;
}
}  // namespace

bool makeModuleFolder(const char* fileName, char* folder, int size) {
    size_t length = strlen(fileName);
    const char* text = fileName;
    if (length == 0) {
        text = "C:";
        length = 2;
    } else {
        // Cut after the last backslash, looking no further back than the second character.
        for (size_t k = length - 1; k >= 1; --k) {
            // For "C:\fx\a.dll" this stops at k = 5 and keeps the six characters "C:\fx\".
            if (fileName[k] == '\\') {
                length = k + 1;
                break;
            }
        }
    }
    bool needsBackslash = text[length - 1] != '\\';
    // Counts the added backslash and the NUL, so 260 characters hold a folder of at most 259.
    if (length + (needsBackslash ? 1 : 0) + 1 > static_cast<size_t>(size)) {
        folder[0] = '\0';
        return false;
    }
    memmove(folder, text, length);
    if (needsBackslash) folder[length++] = '\\';
    folder[length] = '\0';
    return true;
}

void deriveModuleFolders(const char* fileName) {
    makeModuleFolder(fileName, moduleFolder, kPathChars);
    joinPath(presetFolder, moduleFolder, kModuleSubfolder);
    char help[kPathChars];
    if (joinPath(help, presetFolder, kHelpFileName))
        memcpy(helpFilePath, help, sizeof help);
    else
        helpFilePath[0] = '\0';
}

void registerNotifyMessage() { notifyMessageId = RegisterWindowMessageA(kNotifyMessageName); }

void notifyHost(int32_t code, LPARAM lParam) {
    // The host may call back into the module before this returns, so state read earlier can be
    // stale afterwards.
    SendMessageA(hostWindow, notifyMessageId, static_cast<WPARAM>(code), lParam);
}

void showWarning(const char* text, UINT flags) { MessageBoxA(nullptr, text, kWarningTitle, flags); }
