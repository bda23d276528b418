#pragma once
// Natural-order comparison: "file2" sorts before "file10".
// Returns -1, 0 or 1; foldCase compares ASCII letters without regard to case.
int strnatcmp(const char* a, const char* b, int foldCase);
