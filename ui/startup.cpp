// Start-up and shutdown of the dialog program.
#include "ui/startup.h"

#include <cstdlib>
#include <cstring>

#include "engine/work_areas.h"
#include "filesets/settings_file.h"
#include "ui/main_dialog.h"
#include "ui/settings_place.h"

#ifndef VANDREL_VERSION
#error "VANDREL_VERSION must be defined by the build"
#endif

namespace vandrel::ui {
namespace {

// Serves as both the array size and the limit passed to GetModuleFileName, so the two cannot drift
// apart.
constexpr int kModulePathCapacity = 4096;

char* AllocateFromHeap(std::size_t size) { return static_cast<char*>(std::malloc(size)); }
void ReleaseToHeap(char* block) { std::free(block); }

constexpr FileBufferAllocator kHeapAllocator{AllocateFromHeap, ReleaseToHeap};
// Read at each allocation and each release, not remembered per block. Swap it only while no work
// areas are held, or a block from one allocator goes to the release function of another.
const FileBufferAllocator* fileBufferAllocator = &kHeapAllocator;

HINSTANCE programInstance = nullptr;  // kept for the whole run

struct WorkAreas {
  char* firstBuffer = nullptr;   // the file being read
  char* secondBuffer = nullptr;  // the temporary file being written
};

// The buffers lent to every "&Prototype!" run while the dialog is open.
engine::FileBuffers programFileBuffers;

// Both buffers or the end of the program; then the directive table.
WorkAreas PrepareWorkAreas() {
  WorkAreas areas;
  areas.firstBuffer = fileBufferAllocator->allocate(engine::kFileBufferSize);
  areas.secondBuffer = fileBufferAllocator->allocate(engine::kFileBufferSize);
  // FatalAppExit does not return, so the code below can rely on two non-null buffers.
  if (areas.firstBuffer == nullptr || areas.secondBuffer == nullptr) {
    FatalAppExit(0, "Unable to allocate memory");
  }
  // Published only after the check, so a run never borrows half a pair.
  programFileBuffers = {areas.firstBuffer, areas.secondBuffer};
  engine::FillDirectiveTable();
  return areas;
}

void ReleaseWorkAreas(WorkAreas& areas) {
  programFileBuffers = {};  // nothing may use them once they are freed
  if (areas.firstBuffer != nullptr) fileBufferAllocator->release(areas.firstBuffer);
  if (areas.secondBuffer != nullptr) fileBufferAllocator->release(areas.secondBuffer);
  // Nulls the caller's pointers too, so a second call with the same areas would release nothing.
  areas = {};
}

void LocateSettings(HINSTANCE instance) {
  // Starts as an empty string, so the path is still terminated if the call below writes nothing.
  char programPath[kModulePathCapacity] = "";
  GetModuleFileName(instance, programPath, kModulePathCapacity);
  SetSettingsFilePath(filesets::LocateSettingsFile(programPath));
}

// The dialog's result and a failure to open it are both of no consequence here.
void RunMainDialog(HINSTANCE instance) {
  FARPROC procedure = MakeProcInstance(VandrelDlg, instance);
  // Modal: it returns only once the dialog has closed, so the procedure instance must stay valid
  // until then.
  DialogBox(instance, "VandrelDlg", nullptr, procedure);
  FreeProcInstance(procedure);
}

}  // namespace

// Starts at 1 to skip the program name and compares whole arguments: "vandrel x --version --help"
// passes over "x" and returns ShowVersion at i = 2.
StartRequest ReadCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return StartRequest::ShowHelp;
    if (std::strcmp(argv[i], "--version") == 0) return StartRequest::ShowVersion;
  }
  return StartRequest::RunDialog;
}

const char* HelpText() {
  return "Usage: vandrel [--help | --version]\n"
         "Open the Vandrel dialog: gather C source files, name an output file and write\n"
         "one prototype line for every function defined in the files, under one comment\n"
         "header per file. The files, the output name and the options are kept as named\n"
         "filesets; the one saved last opens again at the next start.\n"
         "\n"
         "      --help     show this help and exit\n"
         "      --version  show the name and version and exit\n"
         "\n"
         "Every other argument is ignored. The dialog needs an X display ($DISPLAY).\n"
         "vandrel-batch(1) does the same work from the command line.\n"
         "\n"
         "Exit status: 1 when the dialog has ended or there is no display; 0 after\n"
         "--help and --version.\n";
}

// Joined at compile time, so VANDREL_VERSION must expand to a string literal: "1.2" would give
// "vandrel 1.2" and a line feed.
const char* VersionText() { return "vandrel " VANDREL_VERSION "\n"; }

engine::FileBuffers ProgramFileBuffers() { return programFileBuffers; }

void SetFileBufferAllocator(const FileBufferAllocator* allocator) {
  // Keeps the pointer, not a copy: the caller's allocator must outlive its use here.
  fileBufferAllocator = allocator != nullptr ? allocator : &kHeapAllocator;
}

}  // namespace vandrel::ui

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
  using namespace vandrel::ui;
  programInstance = instance;
  Ctl3dRegister(instance);
  Ctl3dAutoSubclass(instance);
  // Buffers, directive table and settings path must be ready before the dialog opens, because its
  // commands use them. Release waits until the dialog has ended and no run can still hold the
  // buffers.
  WorkAreas areas = PrepareWorkAreas();
  LocateSettings(instance);
  RunMainDialog(instance);
  ReleaseWorkAreas(areas);
  Ctl3dUnregister(instance);
  return 1;
}
