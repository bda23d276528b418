#include "gk/fx/spacejunk.h"

namespace {

// The one slot, filled at start-up.
SpaceJunkHiddenQuery g_space_junk_hidden_query = nullptr;

}  // namespace

void SetSpaceJunkHiddenQuery(SpaceJunkHiddenQuery query) { g_space_junk_hidden_query = query; }

bool SpaceJunkHidden() { return g_space_junk_hidden_query && g_space_junk_hidden_query(); }
