// Loading the movie module: FFmpeg comes into the process with the first
// movie and not before, and a module that is missing or not ours makes Open
// fail with a sentence, never a crash.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "movie/movie_writer.h"

namespace fs = std::filesystem;
using tivra::movie::MovieSettings;
using tivra::movie::MovieWriter;

namespace {

// Whether a file whose name holds `part` is mapped into this process.
bool Mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(part, slash) != std::string::npos) return true;
  }
  return false;
}

class MovieModule : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tivra_movie_module_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    unsetenv("TIVRA_MOVIE_MODULE");
    fs::remove_all(dir_);
  }

  std::unique_ptr<MovieWriter> OpenGif(const std::string& name, std::string& error) const {
    MovieSettings settings;
    settings.width = 4;
    settings.height = 3;
    return MovieWriter::Open((dir_ / name).string(), settings, error);
  }

  fs::path dir_;
};

TEST_F(MovieModule, AModuleMissingOrNotOursIsRefusedInWords) {
  const std::string needed = "Movies need libtivra_movie.so: ";
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> module;  // its path
    std::string after_path;                                  // what the error says after the path
  } cases[] = {
      {"missing", [](const fs::path& dir) { return (dir / "none.so").string(); },
       " (TIVRA_MOVIE_MODULE) not found."},
      {"not a library",
       [](const fs::path& dir) {
         std::ofstream(dir / "text.so") << "not a library\n";
         return (dir / "text.so").string();
       },
       " cannot be loaded ("},
      {"no entry", [](const fs::path&) { return std::string(TIVRA_STUB_NO_ENTRY); },
       " is not TIVRA's movie module."},
      {"another version", [](const fs::path&) { return std::string(TIVRA_STUB_OTHER_VERSION); },
       " is of version 99, not 2."},
  };
  for (const Case& c : cases) {
    const std::string module = c.module(dir_);
    setenv("TIVRA_MOVIE_MODULE", module.c_str(), 1);
    std::string error;
    EXPECT_FALSE(OpenGif("m.gif", error)) << c.name;
    EXPECT_EQ(error.substr(0, needed.size() + module.size() + c.after_path.size()),
              needed + module + c.after_path)
        << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "m.gif")) << c.name;
  }
  EXPECT_FALSE(Mapped("libav"));
}

// A name no movie can have is refused before any module is looked for.
TEST_F(MovieModule, BadNamesAreRefusedWithoutTheModule) {
  setenv("TIVRA_MOVIE_MODULE", (dir_ / "none.so").c_str(), 1);
  std::string error;
  EXPECT_FALSE(OpenGif("m.avi", error));
  EXPECT_EQ(error, "A movie file name ends in .mp4, .webm or .gif.");
}

// The only test here that loads the real module: the one process sees
// FFmpeg come in with the first movie that opens, after one that failed for
// want of the module.
TEST_F(MovieModule, FfmpegIsMappedOnlyOnceAMovieOpens) {
  EXPECT_FALSE(Mapped("libavcodec"));
  setenv("TIVRA_MOVIE_MODULE", (dir_ / "none.so").c_str(), 1);
  std::string error;
  EXPECT_FALSE(OpenGif("m.gif", error));
  EXPECT_FALSE(Mapped("libavcodec"));
  EXPECT_FALSE(Mapped("libtivra_movie"));

  unsetenv("TIVRA_MOVIE_MODULE");
  auto writer = OpenGif("m.gif", error);
  ASSERT_TRUE(writer) << error;
  EXPECT_TRUE(Mapped("libtivra_movie.so"));
  EXPECT_TRUE(Mapped("libavcodec"));
  const std::vector<uint32_t> picture(12, 0xFF00FF00u);
  ASSERT_TRUE(writer->AddFrame({4, 3, picture.data(), 4})) << writer->Error();
  ASSERT_TRUE(writer->Finish()) << writer->Error();
  EXPECT_GT(fs::file_size(dir_ / "m.gif"), 0u);
}

}  // namespace
