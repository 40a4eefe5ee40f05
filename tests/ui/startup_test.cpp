// Start-up and shutdown: the allocation failure of a file buffer, the settings file's place,
// the one run of the dialog and the exit code.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/work_areas.h"
#include "filesets/settings_file.h"
#include "ui/settings_place.h"
#include "platform/win/dialog_model.h"
#include "platform/win/scripted_backend.h"
#include "platform/win/user_input.h"
#include "resources/control_ids.h"
#include "resources/resources.h"
#include "ui/startup.h"

namespace vandrel::ui {
namespace {

// Hands out one static block, then fails: the second file buffer cannot be had.
alignas(16) char firstBlock[16384];
// Both allocators add to this count, and AllocateOnlyOnce also decides by it, so it must be back
// at 0 before each test.
int allocations = 0;
// The size is ignored. The first call sees 0 and gets the static block; the second sees 1 and gets
// null, yet still raises the count to 2.
char* AllocateOnlyOnce(std::size_t) { return allocations++ == 0 ? firstBlock : nullptr; }
void ReleaseNothing(char*) {}

// Counts what is handed out and given back.
int released = 0;
// The count goes up before new[] runs, so it counts requests; ReleaseCounted must match new[] with
// delete[].
char* AllocateCounted(std::size_t size) { ++allocations; return new char[size]; }
void ReleaseCounted(char* block) { ++released; delete[] block; }

class Startup : public ::testing::Test {
 protected:
  // The counters are globals that outlive a test, while the backend is a member and starts fresh
  // with each fixture.
  void SetUp() override {
    allocations = 0;
    released = 0;
    InstallWinBackend(&backend);
  }
  // The tests install the addresses of local allocators, which are gone once the test body ends,
  // and the backend goes with the fixture. Neither pointer may stay installed.
  void TearDown() override {
    SetFileBufferAllocator(nullptr);
    InstallWinBackend(nullptr);
  }
  // Runs WinMain with a dialog script; true when the dialog was shown.
  int Run(std::function<void(Dialog&)> script, HINSTANCE instance = &kVandrelResources) {
    // The flag is set before the script is looked at, so an empty script (nullptr) still records
    // that the dialog was shown.
    backend.script = [this, script](Dialog& dialog) {
      dialogShown = true;
      if (script) script(dialog);
    };
    return WinMain(instance, nullptr, "ignored --text", 5);
  }

  ScriptedBackend backend;
  // Run never sets this back to false: after several runs it tells only that at least one of them
  // showed the dialog.
  bool dialogShown = false;
};

TEST_F(Startup, no_memory_for_the_second_buffer_ends_the_program_before_the_dialog) {
  const FileBufferAllocator failing{AllocateOnlyOnce, ReleaseNothing};
  SetFileBufferAllocator(&failing);
  // The scripted fatal exit arrives as an exception, so the line after Run is reached only if
  // WinMain carried on without its memory.
  try {
    Run(nullptr);
    FAIL() << "WinMain returned";
  } catch (const ScriptedFatalExit& exit) {
    EXPECT_EQ(exit.text, "Unable to allocate memory");
  }
  EXPECT_EQ(allocations, 2) << "both buffers are asked for before the check";
  EXPECT_FALSE(dialogShown);
  EXPECT_TRUE(backend.LogOf("CreateDialogWindow").empty());
  EXPECT_EQ(backend.LogOf("FatalAppExit").size(), 1u);
}

TEST_F(Startup, every_way_out_of_the_dialog_returns_one_and_releases_the_buffers) {
  const FileBufferAllocator counted{AllocateCounted, ReleaseCounted};
  SetFileBufferAllocator(&counted);
  EXPECT_EQ(Run([](Dialog& dialog) { user_input::Click(dialog, IDC_EXIT); }), 1);
  EXPECT_EQ(Run([](Dialog& dialog) { user_input::CloseWindow(dialog); }), 1);
  EXPECT_EQ(Run(nullptr), 1);
  EXPECT_TRUE(dialogShown);
  // Three runs with two buffers each make 6 requests, and as many releases show that no way out
  // keeps a block.
  EXPECT_EQ(allocations, 6);
  EXPECT_EQ(released, 6);
}

TEST_F(Startup, the_dialog_runs_once_inside_the_three_dimensional_drawing) {
  Run(nullptr);
  std::vector<std::string> steps;
  for (const std::string& line : backend.log) {
    // rfind with position 0 is a prefix test; the find matches anywhere and so takes both the
    // Create and the Destroy lines. Other log entries are dropped, leaving only the order under
    // test.
    if (line.rfind("Set3dDrawing", 0) == 0 || line.find("DialogWindow") != std::string::npos) {
      steps.push_back(line);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"Set3dDrawing on", "Set3dDrawing on",
                                              "CreateDialogWindow VANDRELDLG",
                                              "DestroyDialogWindow VANDRELDLG", "Set3dDrawing off"}));
}

TEST_F(Startup, the_buffers_and_the_directive_table_are_ready_while_the_dialog_runs) {
  char* first = nullptr;
  char* second = nullptr;
  char firstDirective = '\0';
  // The values are copied out while the dialog is up, because both buffer pointers are null again
  // after WinMain. The copies are compared afterwards, never read through.
  Run([&](Dialog&) {
    first = ProgramFileBuffers().read;
    second = ProgramFileBuffers().write;
    firstDirective = engine::DirectiveTable()[0][0];
  });
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(firstDirective, '\0');
  EXPECT_EQ(ProgramFileBuffers().read, nullptr) << "taken back before they are freed";
  EXPECT_EQ(ProgramFileBuffers().write, nullptr);
}

TEST_F(Startup, a_dialog_that_cannot_open_still_returns_one) {
  // A table without entries takes the place of the program's resources, so there is no dialog to
  // open and the script is never called.
  const ResourceTable empty{nullptr, 0, nullptr, 0};
  EXPECT_EQ(Run(nullptr, &empty), 1);
  EXPECT_FALSE(dialogShown);
}

TEST_F(Startup, the_settings_file_is_located_from_the_programs_path_before_the_dialog_opens) {
  // The path is kept for the whole process; clearing it makes sure that what the script sees was
  // set by this run and not by an earlier test.
  SetSettingsFilePath("");
  std::string seenPath;
  Run([&seenPath](Dialog&) { seenPath = SettingsFilePath(); });
  char programPath[4096];
  // An assertion that stops the test, since programPath is uninitialised and must not be read if
  // the call gives nothing.
  ASSERT_GT(GetModuleFileName(&kVandrelResources, programPath, sizeof programPath), 0);
  EXPECT_EQ(seenPath, filesets::LocateSettingsFile(programPath));
}

TEST(CommandLine, only_help_and_version_are_answered_the_first_of_them_deciding) {
  const struct {
    std::vector<const char*> arguments;  // without the program's name
    StartRequest request;
  } cases[] = {
      {{}, StartRequest::RunDialog},
      {{"file.c", "-h", "--he", "-help", "--HELP", "--version=1"}, StartRequest::RunDialog},
      {{"--help"}, StartRequest::ShowHelp},
      {{"--version"}, StartRequest::ShowVersion},
      {{"x.c", "--version", "--help"}, StartRequest::ShowVersion},
      {{"--help", "--version"}, StartRequest::ShowHelp},
  };
  for (const auto& c : cases) {
    // The program's name takes index 0, as in a real argv, so the size printed on a failure is one
    // more than the case's arguments: 3 for the last case.
    std::vector<const char*> argv{"vandrel"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data()), c.request) << argv.size();
  }
}

TEST(SettingsPlace, path_is_kept_for_the_process) {
  SetSettingsFilePath("/tmp/x/vandrel.INI");
  EXPECT_EQ(SettingsFilePath(), "/tmp/x/vandrel.INI");
  // Leaves no made-up path behind for tests that run later in the same process.
  SetSettingsFilePath("");
}

}  // namespace
}  // namespace vandrel::ui
