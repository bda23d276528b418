#pragma once
// The two numbers of the mine radius rule: a mine's radius is its proximity
// range times the factor, raised to at least the minimum, so that the
// object engine reports what comes near it. The scripts set them for every
// mine built afterwards. Game thread only.
constexpr float kDefaultMineRadiusFactor = 1.5f;
constexpr float kDefaultMineMinRadius = 50.0f;

extern float g_mine_radius_factor;
extern float g_mine_min_radius;
