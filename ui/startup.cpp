// Start-up and shutdown of the dialog program.
#include "ui/startup.h"

#include <cstdlib>

#include "engine/work_areas.h"
#include "filesets/settings_file.h"
#include "ui/main_dialog.h"
#include "ui/settings_place.h"

namespace vandrel::ui {
namespace {

constexpr int kModulePathCapacity = 4096;

char* AllocateFromHeap(std::size_t size) { return static_cast<char*>(std::malloc(size)); }
void ReleaseToHeap(char* block) { std::free(block); }

constexpr FileBufferAllocator kHeapAllocator{AllocateFromHeap, ReleaseToHeap};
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
  if (areas.firstBuffer == nullptr || areas.secondBuffer == nullptr) {
    FatalAppExit(0, "Unable to allocate memory");
  }
  programFileBuffers = {areas.firstBuffer, areas.secondBuffer};
  engine::FillDirectiveTable();
  return areas;
}

void ReleaseWorkAreas(WorkAreas& areas) {
  programFileBuffers = {};  // nothing may use them once they are freed
  if (areas.firstBuffer != nullptr) fileBufferAllocator->release(areas.firstBuffer);
  if (areas.secondBuffer != nullptr) fileBufferAllocator->release(areas.secondBuffer);
  areas = {};
}

void LocateSettings(HINSTANCE instance) {
  char programPath[kModulePathCapacity] = "";
  GetModuleFileName(instance, programPath, kModulePathCapacity);
  SetSettingsFilePath(filesets::LocateSettingsFile(programPath));
}

// The dialog's result and a failure to open it are both of no consequence here.
void RunMainDialog(HINSTANCE instance) {
  FARPROC procedure = MakeProcInstance(VandrelDlg, instance);
  DialogBox(instance, "VandrelDlg", nullptr, procedure);
  FreeProcInstance(procedure);
}

}  // namespace

engine::FileBuffers ProgramFileBuffers() { return programFileBuffers; }

void SetFileBufferAllocator(const FileBufferAllocator* allocator) {
  fileBufferAllocator = allocator != nullptr ? allocator : &kHeapAllocator;
}

}  // namespace vandrel::ui

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
  using namespace vandrel::ui;
  programInstance = instance;
  Ctl3dRegister(instance);
  Ctl3dAutoSubclass(instance);
  WorkAreas areas = PrepareWorkAreas();
  LocateSettings(instance);
  RunMainDialog(instance);
  ReleaseWorkAreas(areas);
  Ctl3dUnregister(instance);
  return 1;
}
