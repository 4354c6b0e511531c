#pragma once
// fxhost render-batch: many renders one after another on one loaded plug-in.
#include <string>

// Renders each line of LIST (a file, or - for standard input): IN, OUT and
// render's options for that file, each field after a tab. Every line is
// checked before anything runs. "wrote OUT" on standard output for each file
// written, "IN: reason" on standard error for each that failed, and the
// batch goes on. Returns the status: 0 when every file was written, 1 when
// any failed, 2 for a LIST unreadable or a line malformed, 130 on Ctrl+C.
int renderBatch(const std::string& plugin, const std::string& listPath);
