#pragma once
// The audio group's case of the audio thread's waits for the plug-in's mutex
// while the message thread makes assignments, automates and changes the rate.
#include "fxhost/validate/validate.h"

void waitCases(const ValidateOptions& options, Report& report);
