#pragma once
// Answers an open or save dialog of this process from a thread of its own
// while the thread that shows it sits in the dialog's modal loop, as a user
// would: reads what the dialog proposes, types a file name and confirms, or
// cancels; says Yes when the dialog asks whether to replace a file, and
// cancels a dialog that will not take the name.
#include <windows.h>

#include <string>
#include <vector>

struct ShownFileDialog {
    bool shown = false;
    HWND owner = nullptr;
    bool ownerEnabled = true;      // while the dialog was open
    std::string folder;            // the folder it opened in, as CDM_GETFOLDERPATH gives it
    std::string proposedName;      // the file name field as it opened
    std::vector<std::string> filters;
    int selectedFilter = -1;       // 0-based
    bool readOnlyBoxVisible = false;
    std::vector<std::string> prompts;  // texts of the boxes the dialog raised (the replace question…)
    bool gaveUp = false;               // still open after the name was confirmed: cancelled
};

class FileDialogDriver {
public:
    enum Action { kConfirm, kCancel };
    // Waits for a visible dialog titled `title`, reads it and calls
    // `onShown` (on the driver's thread) with it; then, with kConfirm,
    // chooses the file type `filter` (0-based; -1 keeps the one proposed),
    // types `fileName` (a bare name or a full path) and confirms it.
    FileDialogDriver(const std::string& title, Action action, const std::string& fileName = "", int filter = -1,
                     void (*onShown)(void* context, HWND dialog) = nullptr, void* context = nullptr);
    ~FileDialogDriver();
    FileDialogDriver(const FileDialogDriver&) = delete;
    FileDialogDriver& operator=(const FileDialogDriver&) = delete;

    // Call after the command returned: a dialog that never came is not waited for.
    const ShownFileDialog& finish();

private:
    static DWORD WINAPI main(LPVOID self);
    void run();
    void read(HWND dialog);
    void answerPrompts(HWND dialog);
    std::string title_;
    Action action_;
    std::string fileName_;
    int filter_;
    void (*onShown_)(void*, HWND);
    void* context_;
    ShownFileDialog seen_;
    HANDLE callerDone_ = nullptr;
    HANDLE thread_ = nullptr;
};

// This process's visible dialog (class #32770) with that title, or null.
HWND findShownDialog(const std::string& title);
