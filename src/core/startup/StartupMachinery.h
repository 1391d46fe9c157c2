// The start-up machinery: what makes the program's start fast, and the figure each piece buys.
// No code: a map of the pieces, wherever they live.
//
// Figures: the start-up benchmark (bench/mainwin_bench.cpp), the program started to its main
// window shown and idle, median of 25 runs taken in turn, with each piece switched off on its
// own (a bench-only switch, since removed) against the program with every piece on, in the same
// run, on a quiet 2-core machine; two runs. "Buys" is the start-up time the piece saves, as a
// share of the start-up with it (shipped table about 175 ms, 100 000 foods about 340 ms; a bare
// Qt window about 122 ms). The shipped table is smaller than one large block, so the large
// blocks do nothing there: their figure at that size (4.7 %, 1.2 %) is the noise of the measure.
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24' build/bench/mainwin_bench startup
//
// Large-page blocks (LargeBlocks.h): a large table's rows are read into memory mapped with huge
// pages, sparing thousands of page faults.
//   100 000 foods: 47, 47 ms (14.0 %, 13.7 %). Shipped: not used.
//
// Sort keys made on a thread (NameOrder.h): the food names are put in the order of the user's
// language with ICU sort keys, made batch by batch as the names are read, a helper thread taking
// batches once there are many, and put in order together at the end eight bytes of key at a
// time; against one sort by comparing the names at the end. (The figures were taken when each
// batch was sorted on its own and the batches merged.)
//   100 000 foods: 62, 16 ms (18.4 %, 4.7 %). Shipped: 5, 11 ms (2.8 %, 5.9 %).
//
// The food table read ahead (StartupReadAhead in src/app/Startup.h, FoodTable::ReadAhead): the
// table is read, and its names put in order, on a thread of its own from the program's first
// moment, while the application object and the windows are made.
//   100 000 foods: 30, 61 ms (8.8 %, 17.8 %). Shipped: 5, 9 ms (2.9 %, 5.1 %).
//
// The splash as raw pixels (src/app/splashU.cpp, tools/rawpicture.cpp): the poster is stored
// uncompressed and shown without decoding, against decoding the JPEG on the GUI thread.
//   Shipped: 17, 12 ms (9.6 %, 6.9 %). 100 000 foods: 18, -9 ms (5.2 %, -2.5 %).
//
// The names and their order kept in the food file (StoredOrder.h, NameList.h): a table of 20 000
// foods or more keeps its names, their sorted order and the completion's order in the table
// "ordine", dropped by triggers whenever another program adds, removes or renames a food, and made
// anew at the next open; a row's other fields are read when first shown; the food lists share one
// model that makes a name into a string only when it is shown. 1 000 000 foods, a busy machine
// (load 5 to 11): 2.3 s and 131 MB against 18.9 s and 343 MB (bare window 0.44 s and 0.63 s,
// 27 MB). The program's own adds, renames and removals note the rows changed in
// "ordine_modifiche" in the same transaction, and the next open puts them in their places in
// the order read (a copy in place and a search per row) instead of sorting anew: 1 000 000
// foods, one food added: a save of 25 ms instead of 567 ms (the triggers freed the kept blobs),
// the next start 0.66 s and 130 MB instead of 6.3 s and 238 MB (load 4 to 5).
//
// Dropped, because they did not pay for themselves (under 5 % at both sizes, within the noise):
// - pictures decoded ahead on a thread: shipped 0.9 %, 2.4 %; 100 000 foods -1.0 %, -0.4 %;
// - the font database made ready on a thread: shipped 3.1 %, -0.5 %; 100 000 foods -7.1 %,
//   -3.2 %;
// - the read-ahead threads at the lowest priority: shipped 5.4 %, 4.8 %; 100 000 foods -2.6 %,
//   -2.0 %.
// Start-up without them, the same command: shipped 1.41 times a bare window (1.48 with them),
// 100 000 foods 2.65 times (2.79 with them).
#pragma once
