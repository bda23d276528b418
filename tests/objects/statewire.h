#pragma once
// An object's written state against the same fields written apart, field by
// field, with the stream's own calls: the state is those bits, no more.
#include <gtest/gtest.h>

#include <cstring>

#include "objects/object.h"
#include "wgafnet/msgbuf.h"

namespace kestest {

inline testing::AssertionResult SameWire(const EncodeBuffer& ours, const EncodeBuffer& apart) {
  if (ours.BitLength() != apart.BitLength())
    return testing::AssertionFailure() << ours.BitLength() << " bits written where the fields make "
                                       << apart.BitLength();
  if (ours.m_len > 0 && std::memcmp(ours.m_buf, apart.m_buf, static_cast<size_t>(ours.m_len)) != 0)
    return testing::AssertionFailure() << "the bits differ from the fields'";
  return testing::AssertionSuccess();
}

// The object's WriteState against what apart(buffer) writes.
template <class Apart>
testing::AssertionResult WritesAsApart(Object& object, Apart apart) {
  EventBuf ours, theirs;
  object.WriteState(&ours);
  ours.FinishWrite();
  apart(theirs);
  theirs.FinishWrite();
  return SameWire(ours, theirs);
}

}  // namespace kestest
