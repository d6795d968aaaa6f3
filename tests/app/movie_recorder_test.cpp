// The recorder encodes on its own thread: the movie it leaves is byte for
// byte the one the writer makes from the same frames in place, for every
// format, with more frames than its queue holds.

#include "app/movie_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movie/movie_writer.h"
#include "render/bitmap.h"

namespace tivra {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tick t's picture: a moving bar and a colour that changes every tick.
void Draw(WindowBitmap& wbm, int t) {
  const int w = wbm.Width(), h = wbm.Height();
  wbm.PutRectangle(wbm.Window(), t % w, 0, (t * 7) % w, h - 1,
                   static_cast<uint32_t>(t * 40503u) & 0xFFFFFFu);
  wbm.WBMOnlyPutPixel((t * 13) % w, (t * 5) % h, 0x00FF00);
  wbm.WBMBitBlt(wbm.Window(), 0, 0, w - 1, h - 1);
}

TEST(MovieRecorder, TheMovieIsTheOneEncodedInPlace) {
  const fs::path dir = fs::temp_directory_path() / ("tivra_recorder_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  constexpr int kW = 96, kH = 64;
  const int ticks =
      MovieRecorder::kTicksPerFrame * static_cast<int>(3 * MovieRecorder::kQueuedFrames + 1);
  for (const char* ext : {"mp4", "webm", "gif"}) {
    SCOPED_TRACE(ext);
    const fs::path threaded = dir / (std::string("threaded.") + ext);
    const fs::path in_place = dir / (std::string("in_place.") + ext);
    MovieRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Start(threaded.string(), kW, kH, error)) << error;
    movie::MovieSettings settings;
    settings.width = kW;
    settings.height = kH;
    settings.fps = MovieRecorder::kFramesPerSecond;
    auto writer = movie::MovieWriter::Open(in_place.string(), settings, error);
    ASSERT_NE(writer, nullptr) << error;

    WindowBitmap wbm(kW, kH, 0);
    std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
    for (int t = 1; t <= ticks; ++t) {
      Draw(wbm, t);
      ASSERT_TRUE(recorder.Tick(wbm.Window().Pixels(), kW, kH)) << recorder.Error();
      if (t % MovieRecorder::kTicksPerFrame != 0) continue;
      wbm.Window().Pixels().Read({0, 0, kW - 1, kH - 1}, frame.data(), kW);
      ASSERT_TRUE(writer->AddFrame({kW, kH, frame.data(), static_cast<size_t>(kW)}));
    }
    EXPECT_EQ(recorder.Frames(), ticks / MovieRecorder::kTicksPerFrame);
    ASSERT_TRUE(recorder.Stop()) << recorder.Error();
    ASSERT_TRUE(writer->Finish()) << writer->Error();
    const std::string bytes = Contents(threaded);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == Contents(in_place)) << "the files differ";
  }
  fs::remove_all(dir);
}

// A movie dropped unfinished (the recorder destroyed while recording)
// leaves no file and no thread behind.
TEST(MovieRecorder, ADroppedMovieLeavesNoFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("tivra_recorder_drop_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    MovieRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Start((dir / "dropped.mp4").string(), 32, 32, error)) << error;
    WindowBitmap wbm(32, 32, 0);
    for (int t = 1; t <= 60; ++t) {
      Draw(wbm, t);
      ASSERT_TRUE(recorder.Tick(wbm.Window().Pixels(), 32, 32));
    }
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tivra
