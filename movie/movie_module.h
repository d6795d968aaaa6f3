#pragma once
// What libtivra_movie.so, the one part of TIVRA that links FFmpeg, hands the
// movie writer that loads it: a table of plain C functions, so that the two
// sides share no C++ type. The writer checks the table's version before it
// uses anything else in it; a change of any function's meaning or of the
// table's layout takes a new version.
//
// The writer has checked the path's format and the settings before it opens
// a movie, and it pads every frame to the video's size itself, so the module
// only encodes and writes.

#include <cstddef>
#include <cstdint>

extern "C" {

#define TIVRA_MOVIE_MODULE_VERSION 2
#define TIVRA_MOVIE_MODULE_ENTRY "tivra_movie_module"

typedef struct TivraMovie TivraMovie;

struct TivraMovieModule {
  uint32_t version;  // TIVRA_MOVIE_MODULE_VERSION; first, in every version
  // Opens a movie of format `format` (tivra::movie::MovieFormat's value).
  // Null on failure, with a sentence for the user in `error` (`error_size`
  // bytes, always terminated).
  TivraMovie* (*open)(const char* path, int format, int width, int height, int fps, char* error,
                      size_t error_size);
  // The encoded size: what every frame handed to add_frame has.
  int (*video_width)(const TivraMovie* movie);
  int (*video_height)(const TivraMovie* movie);
  // Encodes one frame of video_width x video_height 0xFFRRGGBB pixels, rows
  // one after the other. Zero on failure (the movie is then abandoned and
  // error() says why).
  int (*add_frame)(TivraMovie* movie, const uint32_t* pixels);
  // Drains the encoder, closes the file and puts it in place; zero on failure.
  int (*finish)(TivraMovie* movie);
  // Bytes written to the file so far (zero once finished or failed).
  long long (*bytes)(const TivraMovie* movie);
  // Why the last add_frame or finish failed; empty before.
  const char* (*error)(const TivraMovie* movie);
  // Frees the movie; one not finished is abandoned and leaves no file.
  void (*close)(TivraMovie* movie);
  // The file being written, until it is put in place or removed (empty
  // then): for a program to remove it when a signal ends it.
  const char* (*temporary)(const TivraMovie* movie);
};

// The module's one exported symbol (TIVRA_MOVIE_MODULE_ENTRY).
typedef const TivraMovieModule* (*TivraMovieModuleEntry)(void);
}
