#pragma once
// The size of a zone as its class gives it: "size" holds three numbers
// separated by blanks; without the entry a zone is 5 × 5 × 5, and a number
// missing after the first reads as 0.
#include "gk/gkvector.h"

class ParameterMap;

// Half the class's zone size.
Float3 ReadZoneHalfSize(const ParameterMap& params);

// The largest of the three values.
float LargestOf(const Float3& v);
