#pragma once
// Host messages 10 and 11: the settings block at dataPtr, restored and written.

void readSettingsBlock();   // message 10: argC 0 accepted, 1 rejected
void writeSettingsBlock();  // message 11: argB the bytes written, 0 for none
