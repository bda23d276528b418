#pragma once
// Whether mesh debris is hidden now: the camera mode and the scenery that
// decide it belong to the shell, above the effects, which registers the
// question here at start-up. With none registered the debris shows, as it
// does at the shell's start. One registration slot.
using SpaceJunkHiddenQuery = bool (*)();

void SetSpaceJunkHiddenQuery(SpaceJunkHiddenQuery query);

bool SpaceJunkHidden();
