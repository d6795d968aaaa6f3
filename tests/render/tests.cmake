tivra_gtest(NAME bitmap_test SOURCES render/bitmap_test.cpp LIBS render)
tivra_gtest(NAME bit_row_draw_test SOURCES render/bit_row_draw_test.cpp LIBS render)
tivra_gtest(NAME pixel_row_draw_test SOURCES render/pixel_row_draw_test.cpp LIBS render)
