tivra_gtest(NAME bitmap_test SOURCES render/bitmap_test.cpp LIBS render)
