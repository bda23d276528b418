#pragma once
// Stand-in for the input dispatch to the user interface: no look input is
// read yet. The input dispatch replaces this header and inputdispatch.cpp in
// place.

// Once per frame with the frame's seconds.
void UpdateLookInput(float seconds);
