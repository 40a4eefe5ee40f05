// The "&Prototype!" command of the main dialog: reads the dialog's controls, runs the
// generation core through the temporary file and shows its questions and messages.
#pragma once

#include "engine/temporary_file.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// Reads the output name (109), Align (114), FullPath (115), the sort buttons (111, 112) and the
// source list (107); asks before overwriting; shows the wait cursor and disables 101, 102, 106,
// 113 and 108 while the run works.
void RunGenerationCommand(HWND dialog);

// The temporary names of the dialog's runs: chosen once per program start.
engine::TemporaryFileNames& ProgramTemporaryFileNames();

}  // namespace vandrel::ui
