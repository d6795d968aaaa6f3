// tivra-run's movies: the built binary records the window picture, read back
// by ffprobe and ffmpeg against the PNG of the same tick.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/movie_probe.h"
#include "tests/support/png_pixels.h"

namespace fs = std::filesystem;
using tivra::testing::DecodeRgb;
using tivra::testing::Probe;
using tivra::testing::Psnr;
using tivra::testing::RgbOf;

namespace {

class MovieRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name()) + "_" + std::to_string(::getpid());
    // A parameterized test's name holds a slash, as in
    // "TheLastFrameIsThePictureOfTheLastTick/h264". Left in place it would split the directory
    // name into two levels, and TearDown would remove only the inner one.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / ("tivra_movie_run_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `env`: assignments put before the command.
  int Run(const std::vector<std::string>& args, std::string* err = nullptr,
          const std::string& env = "") const {
    std::string cmd = env + " '" TIVRA_RUN_PATH "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    const fs::path err_path = dir_ / "stderr.txt";
    cmd += " >/dev/null 2>'" + err_path.string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    if (err) {
      std::ifstream in(err_path);
      std::stringstream s;
      s << in.rdbuf();
      *err = s.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

struct MovieCase {
  const char* file;
  const char* codec;
  // The window size asked for with --size. It can be smaller than the movie: 161x99 becomes
  // 162x100 in the vp9 case but stays 161x99 in the gif case.
  const char* size;
  int width;  // the movie's, after padding
  int height;
};

class MovieRunFormats : public MovieRun, public ::testing::WithParamInterface<MovieCase> {};

// Twelve ticks at the default three ticks a frame: four frames, the last of
// them the picture that --png writes after the last tick.
TEST_P(MovieRunFormats, TheLastFrameIsThePictureOfTheLastTick) {
  const MovieCase& c = GetParam();
  const std::string movie = (dir_ / c.file).string();
  const std::string png = (dir_ / "end.png").string();
  ASSERT_EQ(
      Run({"--seed", "11", "--size", c.size, "--experiment", TIVRA_EXAMPLES_DIR "/lambda-sweep.CAS",
           "--ticks", "12", "--movie", movie, "--png", png}),
      0);
  const auto info = Probe(movie);
  EXPECT_EQ(info.codec, c.codec);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  EXPECT_EQ(info.frames, 4);

  const tivra::testing::PngPixels picture = tivra::testing::ReadPng(png);
  ASSERT_NE(picture.width, 0);
  const std::string expected = RgbOf(picture.pixels.data(), picture.width, picture.height,
                                     static_cast<size_t>(picture.width), c.width, c.height);
  const auto frames = DecodeRgb(movie, c.width, c.height);
  ASSERT_EQ(frames.size(), 4u);
  if (std::string(c.codec) == "gif") {
    EXPECT_TRUE(frames.back() == expected) << "the last frame differs from the PNG";
  } else {
    EXPECT_GE(Psnr(frames.back(), expected), 35.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MovieRunFormats,
                         ::testing::Values(MovieCase{"run.mp4", "h264", "320x240", 320, 240},
                                           MovieCase{"run.webm", "vp9", "161x99", 162, 100},
                                           MovieCase{"run.gif", "gif", "161x99", 161, 99}),
                         [](const auto& param_info) {
                           // The codec becomes the last part of the test's name, so it must be
                           // unique among the cases and hold only letters, digits or underscores.
                           return std::string(param_info.param.codec);
                         });

TEST_F(MovieRun, EveryAndFpsSetTheFramesAndTheirRate) {
  const std::string movie = (dir_ / "every.gif").string();
  // Ten ticks at one frame every two ticks make 5 frames. At 20 frames a second each lasts 0.05 s,
  // which is 5 in the gif's time unit of a hundredth of a second.
  ASSERT_EQ(Run({"--seed", "3", "--size", "64x48", "--ticks", "10", "--movie", movie,
                 "--movie-every", "2", "--movie-fps", "20"}),
            0);
  EXPECT_EQ(Probe(movie).frames, 5);
  EXPECT_EQ(tivra::testing::Capture("ffprobe -v error -show_entries packet=duration -of csv=p=0 '" +
                                    movie + "' | head -1"),
            "5\n");
}

TEST_F(MovieRun, BadMovieOptionsAreUsageOrFileErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--movie-every", "2"}, 2, "tivra-run: --movie-every needs --movie\n"},
      {{"--movie", "m.gif", "--movie-every", "0"},
       2,
       "tivra-run: --movie-every takes a whole number from 1 to 1000000, not '0'\n"},
      {{"--movie", "m.gif", "--movie-fps", "101"},
       2,
       "tivra-run: --movie-fps takes a whole number from 1 to 100, not '101'\n"},
      {{"--movie", "m.gif", "--movie-fps", "x"},
       2,
       "tivra-run: --movie-fps takes a whole number from 1 to 100, not 'x'\n"},
      {{"--movie", ""}, 2, "tivra-run: --movie needs a file name\n"},
      {{"--movie", "m.avi", "--ticks", "3"},
       1,
       "tivra-run: m.avi: A movie file name ends in .mp4, .webm or .gif.\n"},
      {{"--movie", "none/m.mp4", "--ticks", "3"},
       1,
       "tivra-run: none/m.mp4: The movie cannot be created: No such file or directory\n"},
  };
  const fs::path here = fs::current_path();
  // The cases use relative names because the messages repeat them as given. The child process
  // inherits this directory, and the old one is restored below since TearDown deletes dir_. The
  // loop uses EXPECT and not ASSERT so that a failing case still reaches that restore.
  fs::current_path(dir_);
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(Run(c.args, &err), c.code) << c.args[0];
    // Only the first line is compared. With no newline in the output, npos + 1 wraps to 0 and the
    // result is an empty string, which fails the comparison.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.message);
  }
  fs::current_path(here);
  EXPECT_FALSE(fs::exists(dir_ / "m.gif"));
  EXPECT_FALSE(fs::exists(dir_ / "m.avi"));
}

// No frame: a file error before the run, and no file of any output.
TEST_F(MovieRun, AMovieOfNoFrameIsAFileErrorAndLeavesNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"m.mp4", {"--ticks", "0"}, "A movie needs at least one frame; 0 ticks at 3 ticks a frame"},
      {"m.webm", {"--ticks", "0"}, "A movie needs at least one frame; 0 ticks at 3 ticks a frame"},
      {"m.gif", {"--ticks", "0"}, "A movie needs at least one frame; 0 ticks at 3 ticks a frame"},
      {"m.mp4",
       {"--ticks", "9", "--movie-every", "10"},
       "A movie needs at least one frame; 9 ticks at 10 ticks a frame"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--seed",  "3",
                                     "--size",  "64x48",
                                     "--movie", (dir_ / c.name).string(),
                                     "--rows",  (dir_ / "r.txt").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string err;
    EXPECT_EQ(Run(args, &err), 1) << c.name;
    EXPECT_EQ(err.rfind("tivra-run: " + (dir_ / c.name).string() + ": " + c.message, 0), 0u) << err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != "stderr.txt") left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << c.name;
  }
}

TEST_F(MovieRun, AMovieNamingTheInputIsRefusedBeforeAnythingRuns) {
  const fs::path input = dir_ / "in.gif";
  // The experiment is copied under a .gif name so that one path is both a readable input and an
  // acceptable movie name; otherwise the ending could be refused first.
  fs::copy_file(TIVRA_EXAMPLES_DIR "/lambda-sweep.CAS", input);
  std::string err;
  EXPECT_EQ(Run({"--experiment", input.string(), "--ticks", "3", "--movie", input.string()}, &err),
            2);
  EXPECT_NE(err.find("--movie names the same file as --experiment"), std::string::npos) << err;
}

// FFmpeg's libraries are not linked into the runner, and only a run that
// makes a movie loads them: the dynamic loader's own report of what it
// loaded names them then, and only then.
TEST_F(MovieRun, OnlyAMovieLoadsFfmpeg) {
  const std::string ldd = tivra::testing::Capture("ldd '" TIVRA_RUN_PATH "' 2>&1");
  EXPECT_NE(ldd.find("libc.so"), std::string::npos) << ldd;
  EXPECT_EQ(ldd.find("libav"), std::string::npos) << ldd;
  EXPECT_EQ(ldd.find("libsw"), std::string::npos) << ldd;
  struct Case {
    std::vector<std::string> args;
    bool ffmpeg;
  } cases[] = {
      {{"--ticks", "0", "--state", "/dev/null"}, false},
      {{"--seed", "1", "--ticks", "6", "--png", (dir_ / "end.png").string()}, false},
      {{"--ticks", "6", "--movie", (dir_ / "run.gif").string()}, true},
  };
  for (const Case& c : cases) {
    std::string err;
    ASSERT_EQ(Run(c.args, &err, "LD_DEBUG=libs"), 0) << c.args.back() << "\n" << err;
    ASSERT_NE(err.find("calling init: "), std::string::npos) << "no report from the loader";
    EXPECT_EQ(err.find("libavcodec") != std::string::npos, c.ffmpeg) << c.args.back();
    EXPECT_EQ(err.find("libtivra_movie.so") != std::string::npos, c.ffmpeg) << c.args.back();
  }
  EXPECT_EQ(Probe((dir_ / "run.gif").string()).frames, 2);
}

TEST_F(MovieRun, AMissingMovieModuleIsAFileError) {
  const std::string movie = (dir_ / "m.gif").string();
  std::string err;
  EXPECT_EQ(Run({"--ticks", "3", "--movie", movie}, &err,
                "TIVRA_MOVIE_MODULE=/nonexistent/libtivra_movie.so"),
            1);
  EXPECT_EQ(err, "tivra-run: " + movie +
                     ": Movies need libtivra_movie.so: /nonexistent/libtivra_movie.so "
                     "(TIVRA_MOVIE_MODULE) not found.\n");
  EXPECT_FALSE(fs::exists(movie));
}

}  // namespace
