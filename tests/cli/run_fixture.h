/*
 * Gives each test an empty directory, runs the binary through the shell and returns its exit code
 * with both output streams read back from files there. Run leaves the working directory as it is,
 * so a test builds its file names with Path to keep them in the directory that TearDown removes.
 */
#pragma once
// Runs the built tivra-run binary in a temporary directory of its own and
// reads back what it wrote.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tivra::testing {

namespace fs = std::filesystem;

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class TivraRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps tests running in parallel apart; remove_all clears what an earlier
    // process with the same id may have left.
    dir_ = fs::temp_directory_path() /
           ("tivra_run_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  RunResult Run(const std::vector<std::string>& args) const {
    std::string cmd = "'" TIVRA_RUN_PATH "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    const fs::path out = dir_ / "stdout.txt";
    const fs::path err = dir_ / "stderr.txt";
    cmd += " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    RunResult r;
    int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }

  // Text that does not parse records a failure but does not stop the test: the caller then gets an
  // empty object.
  QJsonObject State(const fs::path& p) const {
    QJsonParseError error;
    auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(p)), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
  }

  fs::path dir_;
};

}  // namespace tivra::testing
