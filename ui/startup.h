// The dialog program's entry: prepares the 3-D drawing, the two file buffers, the directive
// table and the settings file's place, runs the main dialog once and releases what it prepared.
#pragma once

#include <cstddef>

#include "engine/work_areas.h"
#include "platform/win/winapi.h"

namespace vandrel::ui {

// Where the two file buffers come from. Tests inject failures; nullptr restores the heap.
struct FileBufferAllocator {
  char* (*allocate)(std::size_t size);  // nullptr when there is no memory
  void (*release)(char* block);
};
void SetFileBufferAllocator(const FileBufferAllocator* allocator);

// The command line is ignored but for two requests that are answered without a window: the
// first "--help" or "--version" among the arguments decides.
enum class StartRequest { RunDialog, ShowHelp, ShowVersion };
StartRequest ReadCommandLine(int argc, const char* const* argv);
const char* HelpText();
const char* VersionText();   // "vandrel VERSION" and a line feed

// The two file buffers start-up lends to the runs of the dialog while it is open; none before
// and after.
engine::FileBuffers ProgramFileBuffers();

}  // namespace vandrel::ui

// Only the instance is used; the other arguments are ignored. Always returns 1.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand);
