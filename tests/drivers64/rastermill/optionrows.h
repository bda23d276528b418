#pragma once
// The titles of the driver's video option rows, in order, on a device that
// offers antialiasing; without it, the same rows less "Antialiasing mode".
#include <string>
#include <vector>

namespace rmtest {

inline const std::vector<std::string> kOptionRows = {"Visual Quality",
                                                     "Resolution",
                                                     "Triple Monitor Surround Gaming Mode",
                                                     "Window mode",
                                                     "Antialiasing mode",
                                                     "Texture Resolution",
                                                     "Texture Depth",
                                                     "VSync",
                                                     "Ice Refraction Resolution",
                                                     "Dynamic Lights",
                                                     "Shadows (requires Dynamic Lights)"};

inline std::vector<std::string> OptionRowsWithoutAntialiasing() {
  std::vector<std::string> rows;
  for (const std::string& title : kOptionRows)
    if (title != "Antialiasing mode") rows.push_back(title);
  return rows;
}

}  // namespace rmtest
