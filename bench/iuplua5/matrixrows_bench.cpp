// The matrix's line steps on a grid of 256 columns and the line titles'
// column, on the recording test driver: "NUMLIN=16384" grows the lines,
// each with its title cell, and "DELLIN=1-16384" takes them all out. Beside
// it the same in plain vectors: 16384 rows of one slot set, then emptied.
// Argument 0: the lines go as they were grown; 1: every title's text colour
// is set before each DELLIN ("FGCOLOR*:0"), so that no title cell is as the
// matrix made it and every line grown takes a new one.
//  - vs_plain_rows: ours / the plain vectors, a whole cycle.
//  - numlin_ms, dellin_ms: the median of each step of ours (thread CPU
//    time), against a frame of 60 Hz (16.7 ms);
//  - worst_step_ms: the longest single step of ours, beside ref_worst_ms,
//    the longest single cycle of the reference: on a loaded machine both
//    catch the same stalls of the machine now and then.
// Each side runs in alternating batches on the thread's CPU time; the grid
// and the vectors are checked before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "bench/iuplua5/matrixworld.h"
#include "gk/widgets/gklabel.h"
#include "iup/iup.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/kocontrol.h"

namespace {

using kesbench::Reads;

constexpr int32_t kLines = GKiupMatrix::kMaxRows;
constexpr int32_t kColumns = GKiupMatrix::kMaxColumns;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "matrixrows_bench: %s\n", what);
  std::abort();
}

// Every line has an empty title cell of the title colour's alpha, and no
// other cell.
bool NewTitles(const GKListBox& grid) {
  for (int32_t row = 0; row < grid.RowCount(); ++row) {
    const auto* title = dynamic_cast<const GKLabel*>(grid.Cell(row, 0));
    if (!title || !title->Text() || !title->Text()->text.empty() || !title->Background() ||
        title->Background()->Color()[3] != 1.0f || grid.CellsInRow(row) != 1)
      return false;
  }
  return true;
}

void BM_MatrixLineSteps(benchmark::State& state) {
  kesbench::TheMatrixWorld();
  Ihandle* matrix = IupCreate("matrix", nullptr);
  Ihandle* dialog = IupDialog(IupVbox(matrix, nullptr));
  IupMap(dialog);
  IupSetAttribute(matrix, "NUMCOL", std::to_string(kColumns).c_str());
  const std::string all = std::to_string(kLines);
  const std::string range = "1-" + all;
  const bool changed = state.range(0) != 0;
  const GKListBox& grid = koControlRecordOf<MatrixData>(matrix)->widget->List();

  // The grid: the lines come and go, and come again as new ones.
  for (int cycle = 0; cycle < 2; ++cycle) {
    IupSetAttribute(matrix, "NUMLIN", all.c_str());
    if (!Reads(matrix, "NUMLIN", all.c_str()) || !NewTitles(grid)) Fail("NUMLIN made other lines");
    if (changed) IupSetAttribute(matrix, "FGCOLOR*:0", "255 0 0");
    IupSetAttribute(matrix, "DELLIN", range.c_str());
    if (!Reads(matrix, "NUMLIN", "0") || !Reads(matrix, "NUMCOL", std::to_string(kColumns + 1).c_str()))
      Fail("DELLIN left lines, or took columns");
  }

  // The same rows in plain vectors: one slot each, set, then emptied.
  std::vector<std::vector<void*>> rows(static_cast<size_t>(kLines));
  std::vector<int> titles(static_cast<size_t>(kLines));
  const auto plainCycle = [&rows, &titles] {
    for (size_t i = 0; i < rows.size(); ++i) rows[i].assign(1, &titles[i]);
    benchmark::DoNotOptimize(rows.data());
    for (std::vector<void*>& row : rows) row.clear();
    benchmark::DoNotOptimize(rows.data());
  };
  plainCycle();
  for (const std::vector<void*>& row : rows)
    if (!row.empty()) Fail("the vectors kept slots");

  double worst = 0, referenceWorst = 0;
  const auto reference = [&] {
    const double t0 = kesbench::ThreadCpuSeconds();
    plainCycle();
    referenceWorst = std::max(referenceWorst, kesbench::ThreadCpuSeconds() - t0);
  };
  std::vector<double> grows, deletes;
  const auto step = [&](const char* name, const char* value, std::vector<double>& times) {
    const double t0 = kesbench::ThreadCpuSeconds();
    IupSetAttribute(matrix, name, value);
    times.push_back(kesbench::ThreadCpuSeconds() - t0);
    worst = std::max(worst, times.back());
  };
  const auto ours = [&] {
    step("NUMLIN", all.c_str(), grows);
    if (changed) IupSetAttribute(matrix, "FGCOLOR*:0", "255 0 0");
    step("DELLIN", range.c_str(), deletes);
  };
  kesbench::RunWithRatio(state, "vs_plain_rows", ours, reference);
  state.counters["worst_step_ms"] = worst * 1e3;
  state.counters["ref_worst_ms"] = referenceWorst * 1e3;
  state.counters["numlin_ms"] = kesbench::Median(grows) * 1e3;
  state.counters["dellin_ms"] = kesbench::Median(deletes) * 1e3;
  IupSetAttribute(matrix, "NUMLIN", all.c_str());
  if (!NewTitles(grid)) Fail("the lines grown while timed were not new ones");
  IupDestroy(dialog);
}
BENCHMARK(BM_MatrixLineSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
