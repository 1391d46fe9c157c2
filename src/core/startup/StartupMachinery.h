// The start-up machinery: what makes the program's start fast, and the figure each piece buys.
// No code: a map of the pieces, wherever they live.
//
// Figures: the start-up benchmark (bench/mainwin_bench.cpp), the program started to its main
// window shown and idle, median of 25 runs taken in turn, each piece switched off on its own
// against the program with every piece on, in the same run:
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' build/bench/mainwin_bench startup
// (measured with a bench-only switch per piece, since removed; a 2-core machine shared with
// other builds). "Buys" is the start-up time the piece saves, as a share of the start-up with
// it; two runs at the shipped table, three at 100 000 foods. The shipped table is smaller than
// one large block, so the large blocks do nothing there: their figure at that size (4.5 %,
// 7.6 %) is the noise of the measure, and figures at the shipped table near it prove little.
//
// Large-page blocks (LargeBlocks.h): a large table's rows are read into memory mapped with huge
// pages, sparing thousands of page faults.
//   100 000 foods: 114, 124, 80 ms (14.4 %, 16.6 %, 18.5 %). Shipped: not used.
//
// Sort keys in batches on a thread (NameOrder.h): the food names are put in the order of the
// user's language with ICU sort keys, batch by batch as they are read, a helper thread taking
// batches once there are many; against one sort by comparing the names at the end.
//   Shipped: 28, 18 ms (9.0 %, 7.4 %). 100 000 foods: 61, 59, -12 ms (7.7 %, 7.9 %, -2.8 %).
//
// The food table read ahead (StartupReadAhead in src/app/Startup.h, FoodTable::ReadAhead): the
// table is read, and its names put in order, on a thread of its own from the program's first
// moment, while the application object and the windows are made.
//   Shipped: 80, 25 ms (26.0 %, 10.1 %). 100 000 foods: -92, -116, 4 ms (-11.6 %, -15.4 %,
//   0.9 %): on a busy machine the thread, at low priority, comes late.
//
// Pictures read ahead (PictureReadAhead in src/gui/platform/Pictures.h): the windows' pictures
// are decoded on a thread, in the order the windows show them.
//   Shipped: 36, 29 ms (11.7 %, 12.0 %). 100 000 foods: 42, -28, 13 ms (5.3 %, -3.7 %, 3.0 %).
//
// Fonts read ahead (FontReadAhead in src/gui/platform/Fonts.h): the font database and the
// stand-in families are made ready on a thread while the splash is on screen.
//   Shipped: 71, 23 ms (22.9 %, 9.5 %). 100 000 foods: 123, -70, 15 ms (15.5 %, -9.4 %, 3.4 %).
//
// The splash as raw pixels (src/app/splashU.cpp, tools/rawpicture.cpp): the poster is stored
// uncompressed and shown without decoding, against decoding the JPEG on the GUI thread.
//   Shipped: 26, 17 ms (8.4 %, 6.7 %). 100 000 foods: 166, -20, 13 ms (20.9 %, -2.6 %, 3.1 %).
//
// Low-priority threads (Threads.h): the read-ahead threads run at the lowest priority, so that
// they take a processor only when the GUI thread does not want it.
//   Shipped: 21, 18 ms (6.9 %, 7.5 %). 100 000 foods: -118, -158, 3 ms (-14.9 %, -21.1 %,
//   0.6 %). At the shipped table no more than the noise; at 100 000 foods on a busy machine it
//   slows the start. It stays by the 5 % rule (shipped), but nothing shows it pays: the first
//   to drop once it can be measured on a quiet machine.
#pragma once
