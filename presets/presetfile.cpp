// Load Presets and Save Presets of the Options menu. Both run on the panel's
// thread (the host's message thread) inside the menu's handling; the dialogs
// run their own message loops, owned by the host's window.
#include "presets/presetfile.h"

#include <commdlg.h>

#include <cstring>

#include "panel/panel.h"
#include "params/engine.h"
#include "presets/presetformat.h"
#include "presets/presetstore.h"

char lastPresetName[kPresetNameChars];

namespace {

// Two blanks before each pattern; the literal's own NUL ends the block.
constexpr char kFilterText[] = "All Files  *.*\0*.*\0PlugIn Preset File  *.clw\0*.clw\0";
constexpr DWORD kPresetFilterIndex = 2;  // 1-based: the preset filter preselected
// Without the dot: the dialogs add their own before it.
constexpr char kDefaultExtension[] = "clw";
constexpr char kLoadTitle[] = "Load PlugIn Preset";
constexpr char kSaveTitle[] = "Save PlugIn Preset";
constexpr DWORD kLoadFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;    // 0x1804
constexpr DWORD kSaveFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;  // 0x806
constexpr char kImproperFormatText[] = "Improper Preset Format!";
constexpr UINT kPresetWarningFlags = MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL;  // 0x1030
static_assert(kLoadFlags == 0x1804 && kSaveFlags == 0x806, "the dialogs' flags");
static_assert(kPresetReadLimit <= kPresetBufferBytes, "a load reads into presetBuffer");

const char* fileDialogTitle;
bool dialogShown;          // a dialog's loop runs on the panel's thread
bool releaseAfterDialog;   // message 1 came inside it

uint8_t* presetBytes() { return static_cast<uint8_t*>(presetBuffer); }

// Copies `length` characters of `text` and a NUL into dst; false when they do not fit.
bool copyPart(char* dst, int size, const char* text, size_t length) {
    if (length + 1 > static_cast<size_t>(size)) return false;
    memcpy(dst, text, length);
    dst[length] = '\0';
    return true;
}

void prepareDialogRecord(FileChoice& choice, const char* proposedName, const char* initialFolder, const char* filter,
                         DWORD filterIndex, const char* defaultExtension, DWORD flags) {
    OPENFILENAMEA& record = choice.record;
    memset(&record, 0, sizeof record);
    if (!copyPart(choice.path, kPathChars, proposedName, strlen(proposedName))) choice.path[0] = '\0';
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // 76: the record every Windows version takes
    record.hwndOwner = hostWindow;                          // not the panel: the host's window is disabled
    record.lpstrFilter = filter;
    record.nFilterIndex = filterIndex;
    record.lpstrFile = choice.path;
    record.nMaxFile = kPathChars;
    record.lpstrInitialDir = initialFolder;
    record.lpstrTitle = fileDialogTitle;
    record.Flags = flags;
    record.lpstrDefExt = defaultExtension;
}

// After a confirmed dialog, before the file is opened: a file that then
// cannot be opened, or is rejected, still moves the place.
bool rememberChosenPlace(const FileChoice& choice) { return rememberPresetPlace(choice.path, choice.record.nFileOffset); }

using ChooseFile = int (*)(FileChoice&, const char*, const char*, const char*, DWORD, const char*);

void releaseCommonDialogs();

// Proposes the last confirmed name in the last confirmed folder; true when the user confirmed a file.
bool runFileDialog(FileChoice& choice, ChooseFile choose, const char* title) {
    fileDialogTitle = title;
    dialogShown = true;
    const bool confirmed =
        choose(choice, lastPresetName, presetFolder, kFilterText, kPresetFilterIndex, kDefaultExtension) != 0;
    dialogShown = false;
    if (releaseAfterDialog) releaseCommonDialogs();
    return confirmed;
}

// The dialog's loop handles the host's messages, and the command goes on
// only while the token it was chosen with holds. Message 1 inside it also
// frees presetBuffer; the common dialogs stay loaded until the dialog has
// returned into this module. The host block is not read after the dialog;
// the dialog's record and path are the command's own.

void writeChosenFile(const char* path, const ParamSet& params) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // silent, as every file failure
    const int32_t length = writePresetFile(params, presetBytes());
    DWORD written = 0;
    WriteFile(file, presetBytes(), static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

// The bytes read, or -1 when the file cannot be opened or read.
int32_t readChosenFile(const char* path) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    int32_t total = 0;
    while (total < kPresetReadLimit) {
        DWORD got = 0;
        if (!ReadFile(file, presetBytes() + total, static_cast<DWORD>(kPresetReadLimit - total), &got, nullptr)) {
            total = -1;
            break;
        }
        if (got == 0) break;
        total += static_cast<int32_t>(got);
    }
    CloseHandle(file);
    return total;
}

// Stored first, then all five into force: the host's next project save
// keeps the loaded values. Nothing goes to the host now.
void takeLoadedParams(const PanelToken& token, const ParamSet& loaded) {
    const int32_t a = token.use.index;
    storedParams[a] = loaded;
    liveParams[a] = storedParams[a];
    applyParams(a, -1);
    if (panelTokenHolds(token)) {
        InvalidateRect(panelWindow, nullptr, FALSE);
        UpdateWindow(panelWindow);
    }
}

}  // namespace

bool rememberPresetPlace(const char* path, int32_t fileOffset) {
    const size_t length = strlen(path);
    if (fileOffset < 0 || static_cast<size_t>(fileOffset) > length) return false;
    const size_t folderLength = static_cast<size_t>(fileOffset);
    const bool needsBackslash = folderLength > 0 && path[folderLength - 1] != '\\';
    char folder[kPathChars];
    char name[kPresetNameChars];
    if (!copyPart(folder, kPathChars - (needsBackslash ? 1 : 0), path, folderLength) ||
        !copyPart(name, kPresetNameChars, path + folderLength, length - folderLength))
        return false;
    if (needsBackslash) strcat(folder, "\\");
    memcpy(presetFolder, folder, sizeof folder);
    memcpy(lastPresetName, name, sizeof name);
    return true;
}

namespace {
// The common dialogs are loaded at the first file dialog, not with the
// module: a host that loads the plug-in only to scan it, or never opens a
// preset, does not load them at all.
using FileDialog = BOOL(WINAPI*)(LPOPENFILENAMEA);
HMODULE commonDialogs;

FileDialog fileDialog(const char* name) {
    if (!commonDialogs) commonDialogs = LoadLibraryA("comdlg32.dll");
    if (!commonDialogs) return nullptr;
    return reinterpret_cast<FileDialog>(reinterpret_cast<void*>(GetProcAddress(commonDialogs, name)));
}

void releaseCommonDialogs() {
    releaseAfterDialog = false;
    if (commonDialogs) FreeLibrary(commonDialogs);
    commonDialogs = nullptr;
}
}  // namespace

// Freeing the library inside its own dialog would return into unloaded code.
void releaseFileDialogs() {
    if (dialogShown)
        releaseAfterDialog = true;
    else
        releaseCommonDialogs();
}

bool fileDialogShown() { return dialogShown; }

int chooseLoadFile(FileChoice& choice, const char* proposedName, const char* initialFolder, const char* filter,
                   DWORD filterIndex, const char* defaultExtension) {
    prepareDialogRecord(choice, proposedName, initialFolder, filter, filterIndex, defaultExtension, kLoadFlags);
    const FileDialog open = fileDialog("GetOpenFileNameA");
    return open ? open(&choice.record) : 0;
}

int chooseSaveFile(FileChoice& choice, const char* proposedName, const char* initialFolder, const char* filter,
                   DWORD filterIndex, const char* defaultExtension) {
    prepareDialogRecord(choice, proposedName, initialFolder, filter, filterIndex, defaultExtension, kSaveFlags);
    const FileDialog save = fileDialog("GetSaveFileNameA");
    return save ? save(&choice.record) : 0;
}

void savePresetFile(const PanelToken& chosenOn) {
    if (!presetBuffer) return;
    FileChoice choice;
    if (!runFileDialog(choice, chooseSaveFile, kSaveTitle) || !rememberChosenPlace(choice)) return;
    if (!panelTokenHolds(chosenOn)) return;
    writeChosenFile(choice.path, liveParams[chosenOn.use.index]);
}

void loadPresetFile(const PanelToken& chosenOn) {
    if (!presetBuffer) return;
    FileChoice choice;
    if (!runFileDialog(choice, chooseLoadFile, kLoadTitle) || !rememberChosenPlace(choice)) return;
    if (!panelTokenHolds(chosenOn)) return;
    const int32_t length = readChosenFile(choice.path);
    if (length < 0) return;
    ParamSet loaded = storedParams[chosenOn.use.index];
    if (!readPresetFile(presetBytes(), length, loaded)) {
        showWarning(kImproperFormatText, kPresetWarningFlags);
        return;
    }
    // The warning's own loop may have handled messages too; nothing follows it.
    takeLoadedParams(chosenOn, loaded);
}
