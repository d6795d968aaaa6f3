# The movie writer, read back through ffprobe and ffmpeg. The palette lives in
# the movie module, so its test compiles it in.
tivra_gtest(NAME movie_writer_test
  SOURCES movie/movie_writer_test.cpp movie/gif_palette_test.cpp
          ${PROJECT_SOURCE_DIR}/movie/gif_palette.cpp
  LIBS movie)
