/*
 * Records a non-fatal GoogleTest failure, so the peer carries on afterwards.
 */
#include <gtest/gtest.h>

#include "tests/support/udppeer/peerreport.h"

namespace kestest {

void ReportPeerFailure(const std::string& text) { ADD_FAILURE() << text; }

}  // namespace kestest
