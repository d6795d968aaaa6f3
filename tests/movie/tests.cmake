# The movie writer, read back through ffprobe and ffmpeg.
tivra_gtest(NAME movie_writer_test
  SOURCES movie/movie_writer_test.cpp movie/gif_palette_test.cpp
  LIBS movie)
