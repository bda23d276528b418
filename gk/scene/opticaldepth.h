#pragma once
// The optical depths through a planet's atmosphere, tabulated once per
// colour computation: 128 columns of height by 128 rows of angle, each cell
// holding the Rayleigh density ratio, the Rayleigh optical depth toward the
// light, the Mie density ratio and the Mie optical depth.
#include <array>
#include <cstddef>
#include <vector>

using DepthCell = std::array<float, 4>;

class OpticalDepthTable {
 public:
  static constexpr int kSize = 128;

  // innerradius < outerradius; heights are fractions of the thickness.
  void Build(float innerradius, float outerradius, float rayleighheight, float mieheight);
  // Bilinear read at a height fraction x and an angle fraction y; values
  // outside 0..1 extrapolate from the edge cells.
  DepthCell Lookup(float x, float y) const;
  const DepthCell& Cell(int row, int column) const { return m_cells[static_cast<size_t>(row * kSize + column)]; }

 private:
  DepthCell& At(int row, int column) { return m_cells[static_cast<size_t>(row * kSize + column)]; }
  std::vector<DepthCell> m_cells;
};
