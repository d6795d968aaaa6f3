#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tivra {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string NotRegularText(const std::string& kind) {
  return "Can't open file! It is " + kind + ", not a regular file.";
}

}  // namespace

std::string NotARegularFile(const std::string& filename) {
  struct stat st {};
  if (::stat(filename.c_str(), &st) != 0) return {};
  return KindOf(st.st_mode);
}

bool ReadWholeFile(const std::string& filename, std::string& text, std::string& problem,
                   size_t limit) {
  text.clear();
  problem = "Can't open file!";
  if (std::string kind = NotARegularFile(filename); !kind.empty()) {
    problem = NotRegularText(kind);
    return false;
  }
  // Without blocking: a FIFO put in the file's place since the check above
  // opens at once and is refused below.
  int fd = ::open(filename.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (std::string kind = KindOf(st.st_mode); !kind.empty()) problem = NotRegularText(kind);
    ::close(fd);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > limit) {
      problem = "The file is too large to be a CA or experiment file!";
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (ok) problem.clear();
  return ok;
}

void ShowFileProblem(WindowHost* host, const std::string& text) {
  if (host) host->MessageBox(text, "File Problems!", MsgButtons::Ok, MsgIcon::Exclamation);
}

void ShowWriteFailure(WindowHost* host, const FileWriteError& error) {
  if (host) {
    host->MessageBox(error.Message(), "Disk Problems!", MsgButtons::Ok, MsgIcon::Exclamation);
  }
}

bool SaveTextFile(WindowHost* host, const std::string& filename,
                  const std::function<std::string()>& make_bytes,
                  std::optional<FileWriteError>* failure) {
  const auto fail = [&](const FileWriteError& error) {
    ShowWriteFailure(host, error);
    if (failure != nullptr) *failure = error;
    return false;
  };
  // Only a file that is there needs the question: a missing folder is a
  // creation failure, not an overwrite; and no answer makes a folder a file.
  struct stat st {};
  const bool exists = ::stat(filename.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail({FileStep::Create, EISDIR});
  if (exists && host) {
    // Named, so the user sees which file would be lost.
    const size_t slash = filename.find_last_of('/');
    const std::string name = slash == std::string::npos ? filename : filename.substr(slash + 1);
    const std::string question =
        "\"" + name + "\" already exists. Do you want to overwrite the existing file?";
    if (host->MessageBox(question, "", MsgButtons::YesNo, MsgIcon::Exclamation) != MsgResult::Yes)
      return false;
  }
  AtomicFile file;
  if (file.Open(filename) && file.Write(make_bytes())) file.Commit();
  if (file.Error()) return fail(*file.Error());
  return true;
}

}  // namespace tivra
