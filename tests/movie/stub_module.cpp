// Stand-ins for libtivra_movie.so that the movie writer must refuse: built
// once with a table of another version (TIVRA_STUB_VERSION) and once without
// the entry at all.

#include "movie/movie_module.h"

#ifdef TIVRA_STUB_VERSION
extern "C" __attribute__((visibility("default"))) const TivraMovieModule* tivra_movie_module() {
  static const TivraMovieModule table = {TIVRA_STUB_VERSION,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int tivra_movie_module_of_another_name() {
  return 1;
}
#endif
