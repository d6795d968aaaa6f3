// The movie writer: files read back by ffprobe and ffmpeg, the frames handed
// to the encoder, and what a failure leaves behind.

#include "movie/movie_writer.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/movie_probe.h"

namespace fs = std::filesystem;
using tivra::movie::FormatForPath;
using tivra::movie::MovieFormat;
using tivra::movie::MovieSettings;
using tivra::movie::MovieWriter;
using tivra::movie::RgbFrame;
using tivra::testing::DecodeRgb;
using tivra::testing::Probe;
using tivra::testing::Psnr;
using tivra::testing::RgbOf;

namespace {

// Reads the file whole, as bytes. A file that cannot be opened gives an empty string, not an
// error, so a caller comparing two files must also check that one of them is not empty.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A picture like a four-state CA's: cells of one pixel in four colours, a
// new row pattern each frame, so that every frame differs from the last.
std::vector<uint32_t> CaLikePicture(int width, int height, int frame, int colours = 4) {
  static const uint32_t kColours[4] = {0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  // The picture depends only on the arguments, so a test can build frame f again instead of
  // keeping it. The xorshift steps below would stay at zero for ever from a zero state; the large
  // start value keeps the small frame numbers used here away from it.
  uint32_t state = 2463534242u + static_cast<uint32_t>(frame) * 7919u;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    if (colours <= 4) {
      pixels[i] = kColours[state % static_cast<uint32_t>(colours)];
    } else {
      // The product wraps at 32 bits and then loses its top 8. As the factor is odd, different
      // numbers below 2^24 still give different colours: 0 gives 0xFF000000 and 1 gives
      // 0xFF3779B1.
      pixels[i] = 0xFF000000u | (state % static_cast<uint32_t>(colours)) * 2654435761u % 0x1000000u;
    }
  }
  return pixels;
}

// Gives each test an empty folder of its own, so that Others can tell exactly which files a writer
// left behind.
class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running at the same time out of each other's folders.
    std::string name = std::string(info->name()) + "_" + std::to_string(::getpid());
    // The name of a parameterised test holds a slash, as in PlayerReadsTheFramesHanded/even_mp4,
    // which would otherwise make a folder within a folder.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / ("tivra_movie_" + name);
    // Process ids come round again, so a run that was cut short may have left a folder of this
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Files in the test folder other than `keep`.
  std::vector<std::string> Others(const std::string& keep = "") const {
    // The names come in whatever order the directory gives them; compare with lists of at most one
    // name, or sort first.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != keep) names.push_back(e.path().filename().string());
    }
    return names;
  }

  // Writes `frames` CA-like frames; returns the frames the encoder was handed.
  std::vector<std::vector<uint32_t>> Write(const fs::path& path, int width, int height, int frames,
                                           int fps = 30, int colours = 4) {
    // Declared before the writer, so that it outlives it: the hook below keeps a reference to this
    // vector.
    std::vector<std::vector<uint32_t>> handed;
    MovieSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    settings.on_frame = [&](const std::vector<uint32_t>& pixels, int, int) {
      handed.push_back(pixels);
    };
    std::string error;
    auto writer = MovieWriter::Open(path.string(), settings, error);
    EXPECT_TRUE(writer) << error;
    // The ASSERT macros need a function returning void, so a failed Open is recorded above and
    // ends here with no frames. Callers that index the result check its size first.
    if (!writer) return handed;
    for (int f = 0; f < frames; ++f) {
      const auto picture = CaLikePicture(width, height, f, colours);
      EXPECT_TRUE(writer->AddFrame({width, height, picture.data(), static_cast<size_t>(width)}))
          << writer->Error();
    }
    EXPECT_EQ(writer->Frames(), frames);
    EXPECT_TRUE(writer->Finish()) << writer->Error();
    return handed;
  }

  fs::path dir_;
};

// Upper and lower case count the same, and only the last extension of the last path component
// matters: "movies.mp4/run" has none, and "run.mp4.tmp" ends in .tmp.
TEST(MovieFormatTest, TheExtensionChoosesTheFormat) {
  struct Case {
    const char* path;
    std::optional<MovieFormat> format;
  } cases[] = {
      {"run.mp4", MovieFormat::Mp4},    {"RUN.MP4", MovieFormat::Mp4},
      {"a/b.webm", MovieFormat::WebM},  {"x.Gif", MovieFormat::Gif},
      {"run.avi", std::nullopt},        {"run", std::nullopt},
      {"movies.mp4/run", std::nullopt}, {"run.mp4.tmp", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatForPath(c.path), c.format) << c.path;
}

// One movie to write and what a player should report of it. Odd sizes are rounded up to even for
// MP4 and WebM, so 65 x 47 becomes 66 x 48, while a GIF keeps 33 x 21.
struct ReadBackCase {
  const char* name;
  int width;
  int height;
  const char* codec;
  int video_width;  // after padding
  int video_height;
};

class MovieReadBack : public MovieTest, public ::testing::WithParamInterface<ReadBackCase> {};

// The frames handed to the encoder are the pictures given, padded with black;
// a player reads back the codec, the frame count and the padded size; GIF
// frames decode exactly, video frames within 35 dB PSNR.
TEST_P(MovieReadBack, PlayerReadsTheFramesHanded) {
  const ReadBackCase& c = GetParam();
  const fs::path path = dir_ / c.name;
  constexpr int kFrames = 7;
  const auto handed = Write(path, c.width, c.height, kFrames);
  // The loop below indexes handed and decoded by frame, so a wrong count has to end the test here.
  ASSERT_EQ(handed.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(Others(c.name), std::vector<std::string>{}) << "a temporary file is left";

  const auto info = Probe(path.string());
  EXPECT_EQ(info.codec, c.codec);
  EXPECT_EQ(info.width, c.video_width);
  EXPECT_EQ(info.height, c.video_height);
  EXPECT_EQ(info.frames, kFrames);

  const auto decoded = DecodeRgb(path.string(), c.video_width, c.video_height);
  ASSERT_EQ(decoded.size(), static_cast<size_t>(kFrames));
  for (int f = 0; f < kFrames; ++f) {
    // Must match what Write drew: the same size, frame number and default of four colours.
    const auto picture = CaLikePicture(c.width, c.height, f);
    const std::string given =
        RgbOf(picture.data(), c.width, c.height, c.width, c.video_width, c.video_height);
    // A handed frame already has the padded size, so source and target sizes are equal here and
    // nothing is added; only the given picture needs padding for the comparison.
    const std::string sent = RgbOf(handed[f].data(), c.video_width, c.video_height, c.video_width,
                                   c.video_width, c.video_height);
    // Comparing inside EXPECT_TRUE keeps the raw pixel bytes out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(sent == given) << "frame " << f << " handed to the encoder";
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    if (std::string(c.codec) == "gif") {
      EXPECT_TRUE(decoded[f] == given) << "frame " << f;
    } else {
      EXPECT_GE(Psnr(decoded[f], given), 35.0) << "frame " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MovieReadBack,
                         ::testing::Values(ReadBackCase{"even.mp4", 64, 48, "h264", 64, 48},
                                           ReadBackCase{"odd.mp4", 65, 47, "h264", 66, 48},
                                           ReadBackCase{"even.webm", 64, 48, "vp9", 64, 48},
                                           ReadBackCase{"odd.webm", 33, 21, "vp9", 34, 22},
                                           ReadBackCase{"even.gif", 64, 48, "gif", 64, 48},
                                           ReadBackCase{"odd.gif", 33, 21, "gif", 33, 21}),
                         [](const auto& param_info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "even.mp4" becomes "even_mp4". They must also differ from
                           // one another.
                           std::string n = param_info.param.name;
                           for (char& ch : n) {
                             if (ch == '.') ch = '_';
                           }
                           return n;
                         });

// The two files have different names, so anything derived from the name that got into the bytes
// would show up as a difference.
TEST_F(MovieTest, TheSameFramesMakeTheSameFile) {
  for (const char* ext : {"mp4", "webm", "gif"}) {
    const fs::path a = dir_ / (std::string("a.") + ext);
    const fs::path b = dir_ / (std::string("b.") + ext);
    Write(a, 40, 30, 12);
    Write(b, 40, 30, 12);
    const std::string bytes = ReadFile(a);
    // Without this, two files that could not be read would compare equal as empty strings.
    EXPECT_FALSE(bytes.empty()) << ext;
    EXPECT_EQ(bytes, ReadFile(b)) << ext;
  }
}

// GIF delays are whole hundredths of a second, the nearest to 1/fps; players
// show delays under two hundredths as a tenth of a second, so two is the least.
TEST_F(MovieTest, GifShowsEachFrameForTheNearestHundredths) {
  // 30 fps is 3.33 hundredths and gives 3, 7 fps is 14.29 and gives 14, and 40 fps is exactly 2.5
  // and goes up to 3. 100 fps would be 1 and is raised to 2.
  struct Case {
    int fps;
    const char* duration;
  } cases[] = {{30, "3"}, {25, "4"}, {100, "2"}, {50, "2"}, {40, "3"}, {7, "14"}, {1, "100"}};
  for (const Case& c : cases) {
    const fs::path path = dir_ / ("fps" + std::to_string(c.fps) + ".gif");
    Write(path, 8, 8, 3, c.fps);
    // Prints one bare number per packet, so three frames give three lines, the last frame's delay
    // included.
    const std::string out = tivra::testing::Capture(
        "ffprobe -v error -show_entries packet=duration -of csv=p=0 '" + path.string() + "'");
    EXPECT_EQ(out, std::string(c.duration) + "\n" + c.duration + "\n" + c.duration + "\n")
        << c.fps << " fps";
  }
}

// A picture of more than 256 colours still makes a GIF (no longer exact);
// the next pictures that fit 256 colours are exact again, 256 included.
TEST_F(MovieTest, GifOfManyColoursStillPlaysAndRecovers) {
  const fs::path path = dir_ / "many.gif";
  MovieSettings settings;
  settings.width = 32;
  settings.height = 32;
  std::string error;
  auto writer = MovieWriter::Open(path.string(), settings, error);
  ASSERT_TRUE(writer) << error;
  const auto many = CaLikePicture(32, 32, 0, 1000);
  const auto few = CaLikePicture(32, 32, 1);
  ASSERT_TRUE(writer->AddFrame({32, 32, many.data(), 32}));
  ASSERT_TRUE(writer->AddFrame({32, 32, few.data(), 32}));
  std::vector<uint32_t> full(32 * 32);
  for (size_t i = 0; i < full.size(); ++i) {
    // 1024 pixels use 256 different colours four times each; i = 1 gives 0xFF010307. For 254 and
    // 255 the product carries into bit 24, where the alpha bits absorb it: 254 gives 0xFF0100F2,
    // still a colour of its own.
    full[i] = 0xFF000000u | static_cast<uint32_t>(i % 256) * 0x010307u;
  }
  ASSERT_TRUE(writer->AddFrame({32, 32, full.data(), 32}));
  ASSERT_TRUE(writer->Finish()) << writer->Error();
  const auto decoded = DecodeRgb(path.string(), 32, 32);
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_TRUE(decoded[2] == RgbOf(full.data(), 32, 32, 32, 32, 32)) << "256 colours";
  // The frame with too many colours only has to resemble its picture; the two after it must match
  // theirs to the byte.
  EXPECT_GE(Psnr(decoded[0], RgbOf(many.data(), 32, 32, 32, 32, 32)), 15.0);
  EXPECT_TRUE(decoded[1] == RgbOf(few.data(), 32, 32, 32, 32, 32));
}

// A frame of another size than the movie's is cut at the right and bottom,
// or padded there with black.
TEST_F(MovieTest, FramesOfAnotherSizeAreCutOrPadded) {
  std::vector<std::vector<uint32_t>> handed;
  MovieSettings settings;
  settings.width = 6;
  settings.height = 4;
  settings.on_frame = [&](const std::vector<uint32_t>& pixels, int w, int h) {
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    handed.push_back(pixels);
  };
  std::string error;
  auto writer = MovieWriter::Open((dir_ / "sizes.gif").string(), settings, error);
  ASSERT_TRUE(writer) << error;
  // Both pictures differ from the 6 x 4 movie in width and height, and each frame carries its own
  // row length, 8 or 3.
  const std::vector<uint32_t> big(8 * 5, 0xFFFFFFFFu);
  const std::vector<uint32_t> small(3 * 2, 0xFF0000FFu);
  ASSERT_TRUE(writer->AddFrame({8, 5, big.data(), 8}));
  ASSERT_TRUE(writer->AddFrame({3, 2, small.data(), 3}));
  ASSERT_TRUE(writer->Finish());
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0], std::vector<uint32_t>(24, 0xFFFFFFFFu));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The index steps by the movie's width of 6, not by the small picture's 3. Padding is opaque
      // black, alpha included.
      EXPECT_EQ(handed[1][y * 6 + x], x < 3 && y < 2 ? 0xFF0000FFu : 0xFF000000u) << x << "," << y;
    }
  }
}

TEST_F(MovieTest, RefusedSettingsAndFoldersLeaveNoFile) {
  struct Case {
    std::string path;
    int width;
    int height;
    int fps;
    const char* message;
  } cases[] = {
      {"run.avi", 8, 8, 30, "A movie file name ends in .mp4, .webm or .gif."},
      {"run.mp4", 0, 8, 30, "A movie needs a picture and 1 to 100 frames per second."},
      {"run.gif", 8, 8, 0, "A movie needs a picture and 1 to 100 frames per second."},
      {"run.webm", 8, 8, 101, "A movie needs a picture and 1 to 100 frames per second."},
      {"missing/run.mp4", 8, 8, 30, "The movie cannot be created: No such file or directory"},
      {"folder.gif", 8, 8, 30, "The movie can only be written to a regular file."},
  };
  // Has to exist before the loop: without it, folder.gif would be an ordinary name for a new
  // movie.
  fs::create_directory(dir_ / "folder.gif");
  for (const Case& c : cases) {
    MovieSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.fps = c.fps;
    std::string error;
    EXPECT_FALSE(MovieWriter::Open((dir_ / c.path).string(), settings, error)) << c.path;
    EXPECT_EQ(error, c.message) << c.path;
  }
  EXPECT_EQ(Others(), std::vector<std::string>{"folder.gif"});
  // A temporary file could also have been left inside the folder, which Others does not look into.
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.gif"));
}

// A name that leads to a device is refused, and the device stays one.
TEST_F(MovieTest, DevicesAreNeverReplaced) {
  const fs::path link = dir_ / "null.gif";
  fs::create_symlink("/dev/null", link);
  MovieSettings settings;
  settings.width = 8;
  settings.height = 8;
  std::string error;
  EXPECT_FALSE(MovieWriter::Open(link.string(), settings, error));
  EXPECT_EQ(error, "The movie can only be written to a regular file.");
  // Had the movie taken the place of the link's target, this would now be a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Others("null.gif"), std::vector<std::string>{});
}

// A link to a movie is followed: the file it names is replaced, the link stays.
TEST_F(MovieTest, ALinkIsFollowed) {
  const fs::path real = dir_ / "real.gif";
  const fs::path link = dir_ / "link.gif";
  // The unnamed stream closes at the end of this statement, so the old content is on disk before
  // the writer opens the path.
  std::ofstream(real, std::ios::binary) << "old";
  fs::create_symlink(real, link);
  Write(link, 8, 8, 2);
  // is_symlink looks at the link itself, so a movie put in the link's place would fail here even
  // though it plays.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Probe(real.string()).frames, 2);
}

// Until Finish the target is untouched: an abandoned or destroyed movie
// leaves the old file as it was and no temporary file beside it.
// The encoders alone would leave a header that no player opens (or, for a
// GIF, fail with "Invalid argument").
TEST_F(MovieTest, AMovieOfNoFrameFailsAndLeavesNoFile) {
  MovieSettings settings;
  settings.width = 16;
  settings.height = 16;
  for (const char* name : {"none.mp4", "none.webm", "none.gif"}) {
    std::string error;
    auto writer = MovieWriter::Open((dir_ / name).string(), settings, error);
    ASSERT_TRUE(writer) << error;
    EXPECT_FALSE(writer->Finish()) << name;
    EXPECT_EQ(writer->Error(), "A movie needs at least one frame; none was recorded.") << name;
    writer.reset();
    EXPECT_EQ(Others(), std::vector<std::string>{}) << name;
  }
}

// Names up to NAME_MAX bytes, and a link that leads nowhere, which makes the
// movie it names and stays a link.
TEST_F(MovieTest, LongNamesAndDanglingLinksAreWritten) {
  for (size_t length : {size_t{245}, size_t{250}, size_t{NAME_MAX}}) {
    const std::string name = std::string(length - 4, 'm') + ".gif";
    Write(dir_ / name, 16, 16, 2);
    EXPECT_EQ(Probe((dir_ / name).string()).frames, 2) << length;
    EXPECT_EQ(Others(name), std::vector<std::string>{}) << length;
    fs::remove(dir_ / name);
  }
  fs::create_symlink("made.mp4", dir_ / "link.mp4");
  Write(dir_ / "link.mp4", 16, 16, 2);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.mp4"));
  EXPECT_EQ(Probe((dir_ / "made.mp4").string()).frames, 2);
}

// Until Finish the target is untouched: an abandoned or destroyed movie
// leaves the old file as it was and no temporary file beside it.
TEST_F(MovieTest, OnlyAFinishedMovieReplacesTheTarget) {
  const fs::path path = dir_ / "keep.mp4";
  std::ofstream(path, std::ios::binary) << "old";
  MovieSettings settings;
  settings.width = 16;
  settings.height = 16;
  const auto picture = CaLikePicture(16, 16, 0);
  // The first round calls Abandon before destroying the writer, the second only destroys it.
  for (bool abandon : {true, false}) {
    std::string error;
    auto writer = MovieWriter::Open(path.string(), settings, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->AddFrame({16, 16, picture.data(), 16}));
    // Shows that output already existed when the movie was dropped, so the checks below cover more
    // than an unused writer.
    EXPECT_GT(writer->Bytes(), 0);
    if (abandon) writer->Abandon();
    // The writer would otherwise live to the end of the loop body, and the checks below would run
    // before its destructor.
    writer.reset();
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Others("keep.mp4"), std::vector<std::string>{});
  }
  Write(path, 16, 16, 2);
  EXPECT_EQ(Probe(path.string()).frames, 2);
  EXPECT_EQ(Others("keep.mp4"), std::vector<std::string>{});
}

}  // namespace
