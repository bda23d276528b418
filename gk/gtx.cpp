#include "gk/gtx.h"

int LoadGTX(GImage&, VfsFile*) { return -1; }
