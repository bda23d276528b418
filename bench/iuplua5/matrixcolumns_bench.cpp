// The matrix's column steps on a full grid (16384 lines, 256 columns and the
// line titles' column), on the recording test driver: "DELCOL=1-256" takes
// every column but the titles' out, "NUMCOL=256" puts them back. Beside it
// the same erase and insert of 256 slots in each of 16384 plain vectors.
// Argument 0: the columns taken out hold no cell; 1: the last line's last
// cell is set before each DELCOL (the step then also drops it, a cell among
// four million empty slots), and a slot of the vectors likewise.
//  - vs_vectors: ours / the plain vectors, both steps together.
//  - delcol_ms, numcol_ms: the median of each step of ours (thread CPU
//    time), against a frame of 60 Hz (16.7 ms);
//  - worst_step_ms: the longest single step of ours, beside ref_worst_ms,
//    the longest single call of the reference (both steps' work): on a
//    loaded machine both catch the same stalls of the machine now and then.
// Each side runs in alternating batches on the thread's CPU time; the grid
// and the vectors are checked before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "bench/iuplua5/matrixworld.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkfont.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/kocontrol.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

using kesbench::Reads;

constexpr int32_t kLines = GKiupMatrix::kMaxRows;
constexpr int32_t kColumns = GKiupMatrix::kMaxColumns;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "matrixcolumns_bench: %s\n", what);
  std::abort();
}

void BM_MatrixColumnSteps(benchmark::State& state) {
  kesbench::TheMatrixWorld();
  Ihandle* matrix = IupCreate("matrix", nullptr);
  Ihandle* dialog = IupDialog(IupVbox(matrix, nullptr));
  IupMap(dialog);
  IupSetAttribute(matrix, "NUMLIN", std::to_string(kLines).c_str());
  IupSetAttribute(matrix, "NUMCOL", std::to_string(kColumns).c_str());
  const std::string all = std::to_string(kColumns);
  const std::string range = "1-" + all;

  // The grid: the columns go and come, a cell of the last line and column
  // is there to set and read.
  IupSetAttribute(matrix, "DELCOL", range.c_str());
  if (!Reads(matrix, "NUMCOL", "1") || !Reads(matrix, "NUMLIN", std::to_string(kLines).c_str()))
    Fail("DELCOL left other columns or lines");
  IupSetAttribute(matrix, "NUMCOL", all.c_str());
  const std::string last = std::to_string(kLines) + ":" + all;
  IupSetAttribute(matrix, last.c_str(), "last");
  if (!Reads(matrix, "NUMCOL", std::to_string(kColumns + 1).c_str()) || !Reads(matrix, last.c_str(), "last"))
    Fail("NUMCOL made another grid");
  // The cell goes with its column (the attribute's text stays stored).
  const GKListBox& grid = koControlRecordOf<MatrixData>(matrix)->widget->List();
  IupSetAttribute(matrix, "DELCOL", range.c_str());
  IupSetAttribute(matrix, "NUMCOL", all.c_str());
  if (grid.Cell(kLines - 1, kColumns)) Fail("DELCOL left a cell behind");

  const bool oneCell = state.range(0) != 0;

  // The same slots in plain vectors.
  std::vector<std::vector<void*>> rows(static_cast<size_t>(kLines), std::vector<void*>(kColumns + 1, nullptr));
  const auto plainSteps = [&rows, oneCell] {
    if (oneCell) rows.back().back() = &rows;
    for (std::vector<void*>& row : rows) row.erase(row.begin() + 1, row.end());
    for (std::vector<void*>& row : rows) row.insert(row.begin() + 1, kColumns, nullptr);
    benchmark::DoNotOptimize(rows.data());
  };
  plainSteps();
  for (const std::vector<void*>& row : rows)
    if (row.size() != static_cast<size_t>(kColumns + 1)) Fail("the vectors lost slots");

  double worst = 0, referenceWorst = 0;
  const auto reference = [&] {
    const double t0 = kesbench::ThreadCpuSeconds();
    plainSteps();
    referenceWorst = std::max(referenceWorst, kesbench::ThreadCpuSeconds() - t0);
  };
  std::vector<double> deletes, inserts;
  const auto step = [&](const char* name, const char* value, std::vector<double>& times) {
    const double t0 = kesbench::ThreadCpuSeconds();
    IupSetAttribute(matrix, name, value);
    times.push_back(kesbench::ThreadCpuSeconds() - t0);
    worst = std::max(worst, times.back());
  };
  const auto ours = [&] {
    if (oneCell) IupSetAttribute(matrix, last.c_str(), "last");
    step("DELCOL", range.c_str(), deletes);
    step("NUMCOL", all.c_str(), inserts);
  };
  kesbench::RunWithRatio(state, "vs_vectors", ours, reference);
  state.counters["worst_step_ms"] = worst * 1e3;
  state.counters["ref_worst_ms"] = referenceWorst * 1e3;
  state.counters["delcol_ms"] = kesbench::Median(deletes) * 1e3;
  state.counters["numcol_ms"] = kesbench::Median(inserts) * 1e3;
  if (!Reads(matrix, "NUMCOL", std::to_string(kColumns + 1).c_str()) || grid.Cell(kLines - 1, kColumns))
    Fail("the grid changed while timed");
  IupDestroy(dialog);
}
BENCHMARK(BM_MatrixColumnSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
