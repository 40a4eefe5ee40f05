// GetPrivateProfileString, WritePrivateProfileString and the transaction on real files: the six
// properties the store relies on, atomic replacement, and failures that leave the file whole.
#include "filesets/profile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filesets/file_replace.h"
#include "settings_test_support.h"

namespace vandrel::filesets {
namespace {

using testing::FileCountIn;
using testing::FileExists;
using testing::ReadBytes;
using testing::ScratchDirectory;
using testing::WriteBytes;

// Drives profile reads and writes on real files and compares the exact bytes they leave on disk.
// Get and Put make one call each; PutThrough makes the same write as a transaction whose
// replacement steps the test supplies, so that a step can fail or die half-way. The fixture's
// scratch directory and settings path are made anew for each test. Where a test needs another user
// or a killed process, it forks, and the parent judges the child by how it ended.
std::string Get(const std::string& path, const char* section, const char* key, int capacity = 4096,
                const char* defaultText = "") {
  // Filled with # so that the NUL checked below must come from the call; a zeroed buffer would
  // pass without it.
  std::string buffer(static_cast<std::size_t>(capacity), '#');
  const int length =
      GetPrivateProfileString(section, key, defaultText, buffer.data(), capacity, path.c_str());
  // The length leaves out the NUL: "abcdef" read with capacity 4 gives 3, and the NUL is at index
  // 3.
  EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
  return buffer.substr(0, static_cast<std::size_t>(length));
}

// A null value deletes the key, and a null key with it deletes the whole section.
BOOL Put(const std::string& path, const char* section, const char* key, const char* value) {
  return WritePrivateProfileString(section, key, value, path.c_str());
}

// The one write WritePrivateProfileString makes, replacing the file through steps.
bool PutThrough(FileReplaceSteps& steps, const std::string& path, const char* section, const char* key,
                const std::string& value) {
  ProfileTransaction profile(path, &steps);
  // A refused Write stops here, so Commit is never reached and the file is not touched.
  return profile.Write(section, key, value) && profile.Commit();
}

class ProfileTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  // Must stay below scratch: members are initialized in the order they are declared, and this one
  // calls scratch. It is only a path; no file is there until a test writes one.
  std::string ini = scratch.File("vandrel.INI");
};

TEST_F(ProfileTest, missing_file_section_or_key_gives_the_default) {
  EXPECT_EQ(Get(ini, "User Settings", "Source Dir", 256, "dflt"), "dflt");
  WriteBytes(ini, "[a]\nk=v\n");
  EXPECT_EQ(Get(ini, "b", "k", 256, "dflt"), "dflt");
  EXPECT_EQ(Get(ini, "a", "j", 256, "dflt"), "dflt");
  EXPECT_EQ(Get(ini, "a", "k", 256, "dflt"), "v");
  // A null default counts as the empty string.
  EXPECT_EQ(Get(ini, "a", "j", 256, nullptr), "");
}

TEST_F(ProfileTest, write_creates_file_section_and_key_and_replaces_values) {
  EXPECT_TRUE(Put(ini, "FileLists", "FileList 1", "alpha"));
  EXPECT_TRUE(Put(ini, "filelists", "FILELIST 1", "beta"));
  EXPECT_TRUE(Put(ini, "FileLists", "FileList 2", "gamma"));
  EXPECT_EQ(Get(ini, "FILELISTS", "filelist 1"), "beta");
  // Names match without regard to case. The section header keeps its first spelling, while a
  // replaced key line takes the spelling of the latest write. New keys go to the end of their
  // section, and a new file gets CR LF line ends.
  EXPECT_EQ(ReadBytes(ini), "[FileLists]\r\nFILELIST 1=beta\r\nFileList 2=gamma\r\n");
}

TEST_F(ProfileTest, delete_section_removes_its_keys_and_a_missing_one_is_no_error) {
  WriteBytes(ini, "[keep]\nk=1\n[gone]\nFile 1=a\nFile 2=b\n");
  EXPECT_TRUE(Put(ini, "GONE", nullptr, nullptr));
  EXPECT_EQ(Get(ini, "gone", "File 1"), "");
  // The section goes from its header through its last key, and the lines before it keep their LF
  // ends.
  EXPECT_EQ(ReadBytes(ini), "[keep]\nk=1\n");
  EXPECT_TRUE(Put(ini, "never there", nullptr, nullptr));
  EXPECT_EQ(ReadBytes(ini), "[keep]\nk=1\n");
  const std::string fresh = scratch.File("fresh.INI");
  EXPECT_TRUE(Put(fresh, "x", nullptr, nullptr));
  EXPECT_FALSE(FileExists(fresh));  // deleting nothing writes nothing
}

TEST_F(ProfileTest, value_null_deletes_the_key) {
  WriteBytes(ini, "[a]\nk=1\nj=2\n");
  EXPECT_TRUE(Put(ini, "a", "k", nullptr));
  EXPECT_EQ(ReadBytes(ini), "[a]\nj=2\n");
}

// Capacities 51, 256 and 4096 at the boundary: exactly full, and one past.
TEST_F(ProfileTest, reads_cut_values_to_capacity_minus_one) {
  // With capacity 4096, 4095 characters and the NUL just fit. The w at the end of value4096 is the
  // first character to be cut, so "full" and "over" read the same.
  const std::string value4095(4095, 'v');
  const std::string value4096 = value4095 + "w";
  const std::string value6000(6000, 'x');
  ASSERT_TRUE(Put(ini, "s", "full", value4095.c_str()));
  ASSERT_TRUE(Put(ini, "s", "over", value4096.c_str()));
  ASSERT_TRUE(Put(ini, "s", "long", value6000.c_str()));
  EXPECT_EQ(Get(ini, "s", "full", 4096), value4095);
  EXPECT_EQ(Get(ini, "s", "over", 4096), value4095);
  EXPECT_EQ(Get(ini, "s", "long", 4096), value6000.substr(0, 4095));
  EXPECT_EQ(Get(ini, "s", "long", 51), value6000.substr(0, 50));
  // Capacity 1 has room for the NUL alone.
  EXPECT_EQ(Get(ini, "s", "full", 1), "");
  EXPECT_NE(ReadBytes(ini).find("long=" + value6000 + "\r\n"), std::string::npos);  // written whole
  // Called without Get, to watch the byte itself: with capacity 0 not even the NUL may be stored.
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileString("s", "full", "", &untouched, 0, ini.c_str()), 0);
  EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileTest, default_is_cut_like_a_value) {
  EXPECT_EQ(Get(ini, "s", "k", 4, "abcdef"), "abc");
}

// Each of these would change the file's structure: "two\nlines" would leave "lines" as a line of
// its own, and bad=key=v would read back as key bad. The call reports failure and the old value
// stays.
TEST_F(ProfileTest, values_with_cr_or_lf_are_refused_and_nothing_is_written) {
  WriteBytes(ini, "[s]\nk=old\n");
  EXPECT_FALSE(Put(ini, "s", "k", "two\nlines"));
  EXPECT_FALSE(Put(ini, "s", "k", "carriage\rreturn"));
  EXPECT_FALSE(Put(ini, "new\nsection", "k", "v"));
  EXPECT_FALSE(Put(ini, "s", "bad=key", "v"));
  EXPECT_EQ(ReadBytes(ini), "[s]\nk=old\n");
}

TEST_F(ProfileTest, comments_blank_lines_and_unknown_sections_survive_writes) {
  const std::string before =
      "; settings of my projects\r\n\r\n[Unknown]\r\nodd key = odd value \r\n"
      "this line is garbage\r\n\r\n[User Settings]\r\nSource Dir=/src\r\n";
  WriteBytes(ini, before);
  ASSERT_TRUE(Put(ini, "User Settings", "Last Filelist", "proj"));
  ASSERT_TRUE(Put(ini, "User Settings", "Source Dir", "/home"));
  // Source Dir is replaced where it stands and Last Filelist is added after it, whichever was
  // written first. The other lines, the garbage and the odd blanks included, stay byte for byte.
  EXPECT_EQ(ReadBytes(ini),
            "; settings of my projects\r\n\r\n[Unknown]\r\nodd key = odd value \r\n"
            "this line is garbage\r\n\r\n[User Settings]\r\nSource Dir=/home\r\n"
            "Last Filelist=proj\r\n");
}

TEST_F(ProfileTest, empty_and_garbage_files_read_as_missing_values) {
  using namespace std::string_literals;
  // The s suffix keeps each literal's full length; as a plain C string, the one that starts with
  // NUL bytes would be empty.
  const std::string files[] = {
      ""s,         "\n\n\n"s,    "["s, "]]]]"s, "===="s, "[a\n=\n"s, "\0\0\0[s]\0k=v\n\0"s,
      "\x1A\x1A"s, "[s]\rk=v\r"s};
  for (const std::string& bytes : files) {
    WriteBytes(ini, bytes);
    // The last text shows that a lone CR does not end a line: if it did, k would read as "v".
    EXPECT_EQ(Get(ini, "s", "k"), "") << bytes;
    EXPECT_TRUE(Put(ini, "s", "j", "1"));
    EXPECT_EQ(Get(ini, "s", "j"), "1");
  }
}

TEST_F(ProfileTest, a_directory_in_the_files_place_is_never_replaced) {
  ASSERT_EQ(mkdir(ini.c_str(), 0700), 0);
  // Reading treats the directory like a missing file, but the write has to report failure.
  EXPECT_EQ(Get(ini, "s", "k", 16, "d"), "d");
  EXPECT_FALSE(Put(ini, "s", "k", "v"));
}

TEST_F(ProfileTest, keeps_the_permission_bits_of_the_file) {
  WriteBytes(ini, "[s]\nk=1\n");
  // Set with chmod because the umask does not alter it. The bits also differ from the 0644 a new
  // file gets under umask 022, so a replacement that did not copy them would show.
  ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
  ASSERT_TRUE(Put(ini, "s", "k", "2"));
  struct stat info;
  ASSERT_EQ(stat(ini.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ProfileTest, a_new_file_gets_0666_less_the_umask) {
  // The umask belongs to the whole process, so it is put back right after the write, before an
  // ASSERT can leave the test. 0666 without the bits of 022 is 0644.
  const mode_t old = umask(022);
  EXPECT_TRUE(Put(ini, "s", "k", "1"));
  umask(old);
  struct stat info;
  ASSERT_EQ(stat(ini.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(ProfileTest, makes_a_missing_directory_at_the_first_write) {
  const std::string nested = scratch.File("config/vandrel/vandrel.INI");
  EXPECT_EQ(Get(nested, "s", "k", 16, "d"), "d");
  EXPECT_FALSE(FileExists(scratch.File("config")));  // reading makes nothing
  // Both missing levels, config and config/vandrel, have to be made for this.
  EXPECT_TRUE(Put(nested, "s", "k", "1"));
  EXPECT_EQ(Get(nested, "s", "k"), "1");
}

TEST_F(ProfileTest, writes_through_a_symbolic_link_to_its_target) {
  const std::string target = scratch.File("real.INI");
  WriteBytes(target, "[s]\nk=1\n");
  // A relative target counts from the link's own directory, not from the directory the test runs
  // in.
  ASSERT_EQ(symlink("real.INI", ini.c_str()), 0);
  ASSERT_TRUE(Put(ini, "s", "k", "2"));
  struct stat info;
  // lstat looks at the link itself, where stat would follow it. A rename onto the link's name
  // would have left a plain file here.
  ASSERT_EQ(lstat(ini.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes(target), "[s]\nk=2\n");
}

// A dangling link stays a link: the save makes the file it leads to.
TEST_F(ProfileTest, writes_through_a_dangling_symbolic_link_making_its_target) {
  ASSERT_EQ(mkdir(scratch.File("real").c_str(), 0700), 0);
  ASSERT_EQ(symlink("real/vandrel.INI", ini.c_str()), 0);
  EXPECT_EQ(Get(ini, "s", "k", 16, "d"), "d");
  ASSERT_TRUE(Put(ini, "s", "k", "1"));
  // The second write finds the target in place, so both the making and the replacing go through
  // the link.
  ASSERT_TRUE(Put(ini, "s", "j", "2"));
  struct stat info;
  ASSERT_EQ(lstat(ini.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadBytes(scratch.File("real/vandrel.INI")), "[s]\r\nk=1\r\nj=2\r\n");
  // Only the settings file is left in the target's directory, with no temporary file beside it.
  EXPECT_EQ(FileCountIn(scratch.File("real")), 1);
}

// Run as root, a replaced settings file keeps its owner and group, not root's.
TEST_F(ProfileTest, keeps_the_owner_and_group_of_the_file) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  WriteBytes(ini, "[s]\nk=1\n");
  ASSERT_EQ(chown(ini.c_str(), 65534, 65534), 0);   // nobody:nogroup
  ASSERT_TRUE(Put(ini, "s", "k", "2"));
  struct stat info;
  ASSERT_EQ(stat(ini.c_str(), &info), 0);
  // A file newly made by root would belong to root, so the replacement must be given the old
  // file's ids.
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(Get(ini, "s", "k"), "2");
}

// A settings path as long as the host allows (4087 bytes) is saved, although a temporary name
// made from it would not fit: the temporary file is named in its directory.
TEST_F(ProfileTest, a_path_near_the_hosts_limit_is_written) {
  std::string path = scratch.path().string();
  // Each turn adds 201 bytes, as long as a slash and a name of over 20 bytes still fit after it.
  // The path then ends between 3865 and 4065 bytes, which leaves 21 to 221 for the file name,
  // within the usual limit of 255 for one name.
  while (path.size() + 1 + 200 + 1 + 20 < 4087) {
    path += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  }
  path += "/" + std::string(4087 - path.size() - 1, 'i');
  ASSERT_EQ(path.size(), 4087u);
  EXPECT_TRUE(Put(path, "s", "k", "1"));
  // The first write makes the file and this one replaces it, so both ways are tried at this
  // length.
  EXPECT_TRUE(Put(path, "s", "k", "2"));
  EXPECT_EQ(Get(path, "s", "k"), "2");
}

// A read-only settings file is never replaced, in a directory that would allow it too. Root,
// whom modes do not stop, tries as nobody.
TEST_F(ProfileTest, a_file_that_may_not_be_written_is_left_alone) {
  WriteBytes(ini, "[s]\nk=1\n");
  ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
  const bool asNobody = geteuid() == 0;
  if (asNobody) {
    // Opens the directory to everyone, so that the file's own mode is all that can stop the write.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0777), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    // Status 77 tells the parent to skip the test.
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    // _exit runs no destructors and flushes no buffers, so the child leaves the fixture and the
    // test output to the parent. Status 0 means that the write was refused.
    _exit(Put(ini, "s", "k", "2") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Closed again before the checks below can leave the test.
  chmod(scratch.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "running as root, and unable to become nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(ini), "[s]\nk=1\n");
}

TEST_F(ProfileTest, transaction_reads_its_own_writes_and_writes_the_file_once) {
  WriteBytes(ini, "[s]\nk=old\n");
  ProfileTransaction profile(ini);
  EXPECT_TRUE(profile.Write("s", "k", "new"));
  EXPECT_TRUE(profile.DeleteSection("t"));
  // The read sees the pending value, and matches names without regard to case as a read from the
  // file does.
  EXPECT_EQ(profile.Read("S", "K", 4096), "new");
  EXPECT_EQ(ReadBytes(ini), "[s]\nk=old\n");  // nothing reaches the file before Commit
  EXPECT_TRUE(profile.Commit());
  EXPECT_EQ(ReadBytes(ini), "[s]\nk=new\n");
  EXPECT_FALSE(profile.Write("s", "k", "later"));  // committed once
  // With the transaction over, a second Commit succeeds and changes nothing.
  EXPECT_TRUE(profile.Commit());
  EXPECT_EQ(ReadBytes(ini), "[s]\nk=new\n");
}

TEST_F(ProfileTest, transaction_without_changes_writes_nothing) {
  ProfileTransaction profile(ini);
  EXPECT_EQ(profile.Read("s", "k", 4096), "");
  // With nothing to write, Commit succeeds without making even an empty file.
  EXPECT_TRUE(profile.Commit());
  EXPECT_FALSE(FileExists(ini));
}

// Replacement steps that fail: the write stops half-way (a full disk), or the rename fails.
class FailingSteps : public FileReplaceSteps {
 public:
  enum class Fail { Write, Rename };
  explicit FailingSteps(Fail fail) : fail_(fail) {}
  bool WriteAndFlush(int fd, std::string_view bytes) override {
    if (fail_ != Fail::Write) return FileReplaceSteps::WriteAndFlush(fd, bytes);
    // Half of the bytes really are written, so a partly filled temporary file is there to be
    // cleaned up.
    FileReplaceSteps::WriteAndFlush(fd, bytes.substr(0, bytes.size() / 2));
    return false;
  }
  bool Rename(int directory, const std::string& from, const std::string& to) override {
    // When the rename is to fail, the real one is not called, and a complete temporary file is
    // left to be removed.
    return fail_ != Fail::Rename && FileReplaceSteps::Rename(directory, from, to);
  }

 private:
  Fail fail_;
};

TEST_F(ProfileTest, failed_write_or_rename_leaves_the_file_as_it_was) {
  const std::string before = "; mine\n[s]\nk=old\n";
  for (FailingSteps::Fail fail : {FailingSteps::Fail::Write, FailingSteps::Fail::Rename}) {
    WriteBytes(ini, before);
    FailingSteps steps(fail);
    EXPECT_FALSE(PutThrough(steps, ini, "s", "k", "a much longer new value than the old one"));
    EXPECT_EQ(ReadBytes(ini), before);
    EXPECT_EQ(FileCountIn(scratch.path()), 1);  // no temporary file left behind
  }
}

TEST_F(ProfileTest, failed_first_write_leaves_no_file) {
  FailingSteps steps(FailingSteps::Fail::Rename);
  EXPECT_FALSE(PutThrough(steps, ini, "s", "k", "v"));
  // With no old file to keep, a failed save must not leave an empty or partial one.
  EXPECT_FALSE(FileExists(ini));
}

// A process killed in the middle of writing the new bytes: the file is still the old one.
TEST_F(ProfileTest, process_killed_during_a_save_leaves_the_file_as_it_was) {
  const std::string before = "[s]\nk=old\n";
  WriteBytes(ini, before);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct DyingSteps : FileReplaceSteps {
      bool WriteAndFlush(int fd, std::string_view bytes) override {
        FileReplaceSteps::WriteAndFlush(fd, bytes.substr(0, bytes.size() / 2));
        // SIGKILL cannot be caught, so the child dies between the half write and the rename, with
        // no cleanup run.
        raise(SIGKILL);
        return false;
      }
    } dying;
    PutThrough(dying, ini, "s", "k", std::string(10000, 'n'));
    // Reached only if the write step was never called; the parent then sees a normal exit and
    // fails the WIFSIGNALED check.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Only the settings file is checked: the killed process could not remove its temporary file, so
  // the directory's entries are not counted here.
  EXPECT_EQ(ReadBytes(ini), before);
  EXPECT_EQ(Get(ini, "s", "k"), "old");
}

}  // namespace
}  // namespace vandrel::filesets
