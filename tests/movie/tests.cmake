# The movie writer, read back through ffprobe and ffmpeg. The palette lives in
# the movie module, so its test compiles it in.
tivra_gtest(NAME movie_writer_test
  SOURCES movie/movie_writer_test.cpp movie/gif_palette_test.cpp
          ${PROJECT_SOURCE_DIR}/movie/gif_palette.cpp
  LIBS movie)

# Loading the module: FFmpeg only with the first movie, and words for a module
# that is missing or not ours (two stand-ins of the latter).
add_library(movie_stub_no_entry MODULE movie/stub_module.cpp)
add_library(movie_stub_other_version MODULE movie/stub_module.cpp)
target_compile_definitions(movie_stub_other_version PRIVATE TIVRA_STUB_VERSION=99)
foreach(stub movie_stub_no_entry movie_stub_other_version)
  target_include_directories(${stub} PRIVATE ${PROJECT_SOURCE_DIR})
  tivra_warnings(${stub})
endforeach()
tivra_gtest(NAME movie_loader_test SOURCES movie/movie_loader_test.cpp LIBS movie)
target_compile_definitions(movie_loader_test PRIVATE
  TIVRA_STUB_NO_ENTRY="$<TARGET_FILE:movie_stub_no_entry>"
  TIVRA_STUB_OTHER_VERSION="$<TARGET_FILE:movie_stub_other_version>")
add_dependencies(movie_loader_test movie_stub_no_entry movie_stub_other_version)
