// The "&Prototype!" command of the main dialog: reads the dialog's controls, runs the
// generation core through the temporary file and shows its questions and messages.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "engine/temporary_file.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// Reads the output name (109), Align (114), FullPath (115), the sort buttons (111, 112) and the
// source list (107); asks before overwriting; shows the wait cursor and disables 101, 102, 106,
// 113 and 108 while the run works. A run that takes long shows its progress in the title
// ("Vandrel – 340 of 1200 files") and stops, leaving the output as it was, at Escape or the
// window's close request; once done, the title says what it wrote until the next command.
void RunGenerationCommand(HWND dialog);

// After how long a run shows its progress, and how often it looks at the input waiting for the
// window meanwhile (tests make both zero).
struct RunProgressTiming {
  std::chrono::milliseconds showAfter{500};
  std::chrono::milliseconds pollEvery{50};
};
void SetRunProgressTiming(const RunProgressTiming& timing);

// Gives the title back its own text when it tells what the last run wrote; the dialog procedure
// calls it for every command.
void ForgetRunTitle(HWND dialog);

// "2 310 prototypes written to proto.h": the count in groups of three, the output's file name.
std::string RunResultTitle(std::size_t prototypes, const std::string& outputPath);

// The temporary names of the dialog's runs: chosen once per program start.
engine::TemporaryFileNames& ProgramTemporaryFileNames();

}  // namespace vandrel::ui
