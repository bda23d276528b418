#pragma once
// The frame's sound steps: the positioned sounds follow their nodes and the
// listener, then the mixer drops the instances that have stopped.
#include "gk/sound/gk3dsoundobject.h"
#include "gk/sound/supersound.h"
