// The file writer: a failure at any step leaves the target as it was, a
// killed writer leaves the old file or the new one, permissions are kept,
// and targets that are no regular files are written in place.

#include "engine/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/ca_testing.h"
#include "engine/calist.h"
#include "engine/experiment_file.h"
#include "engine/file_io.h"
#include "tests/support/calist_peer.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_random.h"

namespace tivra {
namespace {

namespace fs = std::filesystem;

// Runs the whole-file writer against real files in a scratch folder, then checks what the target
// holds and whether a stray file is left beside it. Some failures are staged through the global
// file_fault, which names a step, an errno value and a position; the writer takes the fault once,
// and the fixture disarms it after each test. Others come from the system itself: a missing
// folder, /dev/full, a tmpfs that fills up or a SIGKILL. Tests that fork keep the child out of the
// test framework, so the parent judges by the file or by the exit status.
std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("tivra_atomic_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a crashed run may have left a folder of this name; its files
    // would count as strays.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The fault is global. A test that stops at an ASSERT before the writer has taken it would
    // otherwise pass it on to the next test.
    file_fault = FileFault{};
    fs::remove_all(dir);
  }

  // Everything in the folder but `keep`: what a writer left behind.
  std::vector<std::string> Strays(const std::string& keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    }
    return out;
  }

  fs::path dir;
};

// One staged failure and the message it must give. Create and Rename share a text, and so do Write
// and Sync, so the test compares step and errno as well as the message.
struct FaultCase {
  const char* name;
  FileFault fault;
  const char* message;
};

TEST_F(AtomicFileTest, EveryFailedStepLeavesTheOldFileAndNoTemporaryOne) {
  // Larger than the writer's buffer, so a full disk strikes in mid-file.
  std::string text(200000, 'n');
  const FaultCase cases[] = {
      {"no room for the temporary file", {FileStep::Create, ENOSPC, 0}, "File Creation failure!"},
      {"disk full at once",
       {FileStep::Write, ENOSPC, 0},
       "The file could not be written completely!"},
      {"disk full in mid-file",
       {FileStep::Write, ENOSPC, 70000},
       "The file could not be written completely!"},
      {"sync fails", {FileStep::Sync, EIO, 0}, "The file could not be written completely!"},
      {"close fails", {FileStep::Close, EIO, 0}, "The file could not be closed properly!"},
      {"rename fails", {FileStep::Rename, EXDEV, 0}, "File Creation failure!"},
  };
  const fs::path target = dir / "old.CAS";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is flushed and closed at the end of this statement, so the old text is
    // on disk before the writer starts. Writing it anew in each round keeps one round's damage out
    // of the next.
    std::ofstream(target, std::ios::binary) << "the old experiment";
    file_fault = c.fault;
    std::optional<FileWriteError> error = WriteWholeFile(target.string(), text);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->step, c.fault.step);
    EXPECT_EQ(error->error, c.fault.error);
    EXPECT_EQ(error->Message(), c.message);
    EXPECT_EQ(Contents(target), "the old experiment");
    EXPECT_EQ(Strays("old.CAS"), std::vector<std::string>{});
    EXPECT_EQ(file_fault.step, FileStep::None) << "a fault is taken once";
  }
  // Without a fault the same call replaces the file.
  EXPECT_FALSE(WriteWholeFile(target.string(), text).has_value());
  EXPECT_EQ(Contents(target), text);
  EXPECT_EQ(Strays("old.CAS"), std::vector<std::string>{});
}

TEST_F(AtomicFileTest, FailedSaveShowsTheMessageUnderDiskProblems) {
  testing::FakeHost host;
  CAlist population(&host, kMaxCAs, testing::Rng());
  population.Locate(640, 480);
  const fs::path target = dir / "run.CAS";
  std::ofstream(target, std::ios::binary) << "old";
  host.answers.push_back(MsgResult::Yes);
  file_fault = {FileStep::Write, ENOSPC, 1000};
  population.Saveall(target.string());
  ASSERT_EQ(host.messages.size(), 2u);  // the question, then the failure
  EXPECT_EQ(host.messages[1].text, "The file could not be written completely!");
  EXPECT_EQ(host.messages[1].caption, "Disk Problems!");
  EXPECT_EQ(host.messages[1].icon, MsgIcon::Exclamation);
  EXPECT_EQ(Contents(target), "old");
}

TEST_F(AtomicFileTest, PermissionsOfAnExistingFileAreKeptANewFileFollowsTheUmask) {
  const fs::path kept = dir / "kept.CA";
  std::ofstream(kept) << "x";
  // The mode is set by hand because the mode of a new file depends on the umask of whoever runs
  // the test.
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_FALSE(WriteWholeFile(kept.string(), "new").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // The mask 07777 drops the file type bits from st_mode and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // With this umask a file asked for with 0666 gets 0666 & ~027 = 0640. A temporary file left at
  // the 0600 that mkstemp gives would fail the check below.
  mode_t old_mask = ::umask(027);
  const fs::path fresh = dir / "fresh.CA";
  auto error = WriteWholeFile(fresh.string(), "new");
  ::umask(old_mask);
  // The umask belongs to the whole process and is put back before this line, because a failing
  // ASSERT leaves the test at once.
  ASSERT_FALSE(error.has_value());
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(fresh), "new");
}

TEST_F(AtomicFileTest, ALinkKeepsPointingAtTheReplacedFile) {
  const fs::path real = dir / "real.CA";
  const fs::path link = dir / "link.CA";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  // A plain rename onto the link's own path would replace the link and leave real.CA with the old
  // text, so both are checked.
  ASSERT_FALSE(WriteWholeFile(link.string(), "new").has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(real), "new");
}

// A link that leads nowhere makes the file it names and stays a link; one
// that cannot lead anywhere is refused with the link left as it was.
TEST_F(AtomicFileTest, DanglingLinksMakeTheFileTheyName) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    std::string written;                                     // empty: refused
    int error;
  } cases[] = {
      {"to a new name", {{"link", "new.txt"}}, "new.txt", 0},
      {"a chain", {{"a", "b"}, {"b", "sub/../c.txt"}}, "c.txt", 0},
      {"absolute", {{"link", (dir / "abs.txt").string()}}, "abs.txt", 0},
      {"into a missing folder", {{"link", "none/x.txt"}}, "", ENOENT},
      {"a loop", {{"link", "other"}, {"other", "link"}}, "", ELOOP},
  };
  fs::create_directories(dir / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
    const std::string first = c.links.front().first;
    auto error = WriteWholeFile((dir / first).string(), "new");
    if (c.written.empty()) {
      EXPECT_EQ(error.value_or(FileWriteError{}).step, FileStep::Create);
      EXPECT_EQ(error.value_or(FileWriteError{}).error, c.error);
    } else {
      EXPECT_FALSE(error.has_value());
      EXPECT_EQ(Contents(dir / c.written), "new");
    }
    for (const auto& [link, to] : c.links) {
      std::error_code ec;
      EXPECT_EQ(fs::read_symlink(dir / link, ec), to) << link << " was replaced";
      fs::remove(dir / link);
    }
    if (!c.written.empty()) fs::remove(dir / c.written);
    EXPECT_EQ(Strays("sub"), std::vector<std::string>{});
  }
}

// In a private /dev (a tmpfs of this test's own mount namespace): a closed
// standard output's /dev/stdout and new names in /dev are refused, and the
// links stay links. Codes: 10 + the case that failed.
TEST_F(AtomicFileTest, NothingIsMadeInDev) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0) _exit(77);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (::mount("tmpfs", "/dev", "tmpfs", 0, "size=64k") != 0) _exit(77);
    if (::symlink("/proc/self/fd/1", "/dev/stdout") != 0) _exit(78);
    if (::symlink("/proc/self/fd", "/dev/fd") != 0) _exit(78);
    if (::symlink("/dev/elsewhere", "/dev/dangling") != 0) _exit(78);
    ::close(1);
    struct Case {
      const char* path;
      int error;
    } cases[] = {{"/dev/stdout", EBADF},
                 {"/dev/fd/1", EBADF},
                 {"/dev/new.txt", EPERM},
                 {"/dev/dangling", EPERM}};
    for (int i = 0; i < 4; ++i) {
      auto error = WriteWholeFile(cases[i].path, "text");
      if (!error || error->step != FileStep::Create || error->error != cases[i].error)
        _exit(10 + i);
    }
    struct stat st {};
    if (::lstat("/dev/stdout", &st) != 0 || !S_ISLNK(st.st_mode)) _exit(20);
    if (::lstat("/dev/dangling", &st) != 0 || !S_ISLNK(st.st_mode)) _exit(21);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/dev")) ++entries;
    _exit(entries == 3 ? 0 : 22);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private /dev can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10-13: a case not refused as it should be, 20-21: a "
                                       "link replaced, 22: a file made in /dev";
}

// The temporary name has a fixed length and shortens the target's name, so
// a name of any legal length, in bytes of any script, can be written.
TEST_F(AtomicFileTest, NamesOfEveryLegalLengthCanBeWritten) {
  std::string utf8;
  while (utf8.size() + 2 <= NAME_MAX) utf8 += "\xc3\xa9";  // e acute
  utf8 += "a";
  for (const std::string& name : {std::string(233, 'n'), std::string(245, 'n'),
                                  std::string(254, 'n'), std::string(NAME_MAX, 'n'), utf8}) {
    SCOPED_TRACE(name.size());
    EXPECT_FALSE(WriteWholeFile((dir / name).string(), "new").has_value());
    EXPECT_EQ(Contents(dir / name), "new");
    EXPECT_FALSE(WriteWholeFile((dir / name).string(), "newer").has_value());
    EXPECT_EQ(Contents(dir / name), "newer");
    EXPECT_EQ(Strays(name), std::vector<std::string>{});
    fs::remove(dir / name);
  }
}

TEST_F(AtomicFileTest, MissingFolderIsACreationFailure) {
  auto error = WriteWholeFile((dir / "none" / "x.CA").string(), "text");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->step, FileStep::Create);
  EXPECT_EQ(error->error, ENOENT);
  EXPECT_EQ(error->Message(), "File Creation failure!");
}

TEST_F(AtomicFileTest, DevicesAndPipesAreWrittenInPlace) {
  EXPECT_FALSE(WriteWholeFile("/dev/null", "anything").has_value());
  EXPECT_TRUE(fs::is_character_file("/dev/null")) << "nothing is renamed over a device";

  // Writes to this device fail with ENOSPC where it exists, which gives a genuine disk-full error
  // without file_fault.
  if (fs::exists("/dev/full")) {
    auto error = WriteWholeFile("/dev/full", "no room");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->step, FileStep::Write);
    EXPECT_EQ(error->error, ENOSPC);
  }

  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing blocks until somebody opens it for reading, so the reader needs its
  // own thread. Contents returns when the writer closes its end.
  std::thread reader([&] { received = Contents(fifo); });
  // EXPECT and not ASSERT: returning here with the thread still joinable would end the whole
  // program.
  EXPECT_FALSE(WriteWholeFile(fifo.string(), "through the pipe").has_value());
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(AtomicFileTest, AbandonedFileLeavesNoTrace) {
  const fs::path target = dir / "rows.txt";
  std::ofstream(target) << "old rows";
  {
    // The scope ends with no closing call, so it is left to the destructor to drop the new text.
    AtomicFile file;
    ASSERT_TRUE(file.Open(target.string()));
    ASSERT_TRUE(file.Write(std::string(100000, 'r')));
  }
  EXPECT_EQ(Contents(target), "old rows");
  EXPECT_EQ(Strays("rows.txt"), std::vector<std::string>{});
}

// A child saves one of two experiments over the target again and again; the
// parent kills it at a random moment. After every kill the target must be
// one of the two, whole, and load.
TEST_F(AtomicFileTest, SaveKilledAtAnyMomentLeavesAFileThatLoads) {
  testing::FakeHost host;
  CAlist population(&host, kMaxCAs, testing::Rng());
  population.Locate(640, 480);
  const std::string first = ExperimentText(population);
  population.GetCA(0)->Settype(kFermiPastaUlam);
  testing::CAlistPeer::Count(population) = 36;
  const std::string second = ExperimentText(population);
  ASSERT_NE(first, second);

  const fs::path target = dir / "killed.CAS";
  ASSERT_FALSE(WriteWholeFile(target.string(), first).has_value());
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) WriteWholeFile(target.string(), i % 2 ? first : second);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text = Contents(target);
    ASSERT_TRUE(text == first || text == second) << text.size() << " bytes";
    CAlist loaded(&host, kMaxCAs, testing::Rng());
    loaded.Locate(640, 480);
    EXPECT_TRUE(LoadExperimentText(loaded, text));
  }
}

// A real file system that fills up: a tmpfs of 64 KiB, mounted in a mount
// namespace of a child process where the system allows it.
TEST_F(AtomicFileTest, FullTmpfsLeavesTheOldFile) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status 77 stands for a system that refuses the mount, and the parent turns it into a
    // skipped test.
    if (::unshare(CLONE_NEWNS) != 0) _exit(77);
    // Makes the mounts private to the child's namespace; where the root is shared, the tmpfs would
    // otherwise show up outside it too.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
    const std::string target = (dir / "old.CAS").string();
    if (WriteWholeFile(target, std::string(20000, 'o'))) _exit(10);
    // The old 20000 bytes stay in place while the new text is written, and 200000 more cannot fit
    // into 65536, so space runs out in mid-write.
    auto error = WriteWholeFile(target, std::string(200000, 'n'));
    if (!error || error->step != FileStep::Write || error->error != ENOSPC) _exit(11);
    if (Contents(target) != std::string(20000, 'o')) _exit(12);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    _exit(entries == 1 ? 0 : 13);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: first write failed, 11: no ENOSPC, 12: old file changed, 13: stray file";
}

}  // namespace
}  // namespace tivra
