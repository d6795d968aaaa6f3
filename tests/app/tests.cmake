# GUI suites run on Qt's offscreen platform (the GUI flag).
