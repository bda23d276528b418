// Quantised values: truncated floats, unit vectors, vectors and quaternions.
// Writer, reader and the Quantize functions share one decoding, so a sender's
// copy of a value is bit for bit what the receiver decodes.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "wgafnet/codestream.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/quantsteps.h"

using encbuf_detail::CodeReader;
using encbuf_detail::CodeWriter;

using encbuf_detail::MantissaBits;
using encbuf_detail::QuatSteps;
using encbuf_detail::TruncatedFloat;
using encbuf_detail::TruncatedFromCodes;
using encbuf_detail::UnitSteps;
using encbuf_detail::VectorParts;

namespace {

// The writers hand back a decoded copy through three pointers together or not at all: one null
// pointer among them means none is written, though the stream still gets the value.
bool AllSet(const float* a, const float* b, const float* c) { return a && b && c; }

}  // namespace

// ---- truncated floats ----------------------------------------------------

float QuantizeFloat(float value, int mantissaBits, bool signedLayout) {
  return TruncatedFloat(value, mantissaBits, signedLayout).Value();
}

bool EncodeBuffer::PutTruncatedFloat(float value, int context, int mantissaBits, bool signedLayout, float* out) {
  TruncatedFloat t(value, mantissaBits, signedLayout);
  uint32_t parts[3];
  // Parts fills the array and returns its count while the arguments are evaluated, so the codes
  // are ready when the call begins. A refused write leaves *out untouched.
  if (!PutFloatParts(t.e, parts, t.Parts(parts), context)) return false;
  if (out) *out = t.Value();
  return true;
}

namespace {

// The exponent code comes in context, the mantissa codes in context + 1. How many mantissa codes
// follow is not in the stream: it comes from mantissaBits, so reader and writer must pass the same
// figure. A k of 12 reads x2 and x3 and leaves x4 at 0.
bool ReadTruncatedFloat(EncodeBuffer& eb, float& out, int context, int mantissaBits, bool signedLayout) {
  out = 0.0f;
  int k = MantissaBits(mantissaBits);
  uint8_t e, x2, x3 = 0, x4 = 0;
  const CodingContext* first = FindCodingContext(context);
  const CodingContext* second = FindCodingContext(context + 1);
  if (first && second && eb.CanDecode()) {
    CodeReader r(eb);
    const bool ok =
        r.Get(*first, e) && r.Get(*second, x2) && (k <= 8 || r.Get(*second, x3)) && (k <= 16 || r.Get(*second, x4));
    // The position is stored before the result is looked at, so a failed read also leaves the
    // stream where the reader stopped, not at the start of the value.
    r.Store(eb);
    if (!ok) return false;
  } else {
    if (!eb.GetByte(e, context) || !eb.GetByte(x2, context + 1)) return false;
    if (k > 8 && !eb.GetByte(x3, context + 1)) return false;
    if (k > 16 && !eb.GetByte(x4, context + 1)) return false;
  }
  out = TruncatedFromCodes(e, x2, x3, x4, signedLayout);
  return true;
}

}  // namespace

float EncodeBuffer::GetTruncatedFloat(int context, int mantissaBits, bool signedLayout) {
  float value;
  // The result can be dropped because the helper sets value to 0 before it reads. A caller
  // therefore cannot tell a stream that ran out from a zero that was sent.
  ReadTruncatedFloat(*this, value, context, mantissaBits, signedLayout);
  return value;
}

// ---- unit vectors --------------------------------------------------------

void QuantizeUnitVector(float x, float y, float z, float& ox, float& oy, float& oz, int stepBits) {
  UnitSteps(x, y, z, stepBits).Decode(stepBits, ox, oy, oz);
}

bool EncodeBuffer::PutUnitVector(float x, float y, float z, int context, int stepBits, float* ox, float* oy,
                                 float* oz) {
  UnitSteps s(x, y, z, stepBits);
  const CodingContext* cc = FindCodingContext(context);
  // Two codes and three sign bits count as five. With m_ptr at 0 the test is 0 + 3 * 4 + 5 <
  // m_size, so 18 bytes are enough. Once it passes no write can be refused, and this path needs no
  // rollback.
  if (cc && FitsCodes(5)) {
    CodeWriter w(*this);
    w.Put(*cc, s.u);
    w.Put(*cc, s.v);
    w.Bit(s.sx);
    w.Bit(s.sy);
    w.Bit(s.sz);
    w.Store(*this);
    if (AllSet(ox, oy, oz)) s.Decode(stepBits, *ox, *oy, *oz);
    return true;
  }
  // Here each call may grow the stream or be refused by itself, so a refusal halfway must take
  // back the codes already written.
  Mark start = Here();
  if (!(PutByte(s.u, context) && PutByte(s.v, context) && PutBit(s.sx) && PutBit(s.sy) && PutBit(s.sz))) {
    Rollback(start);
    return false;
  }
  if (AllSet(ox, oy, oz)) s.Decode(stepBits, *ox, *oy, *oz);
  return true;
}

bool EncodeBuffer::GetUnitVector(float& x, float& y, float& z, int context, int stepBits) {
  const CodingContext* cc = FindCodingContext(context);
  if (cc && CanDecode()) {
    CodeReader r(*this);
    uint8_t u, v;
    bool sx, sy, sz;
    const bool ok = r.Get(*cc, u) && r.Get(*cc, v) && r.Bit(sx) && r.Bit(sy) && r.Bit(sz);
    r.Store(*this);
    if (!ok) return false;
    UnitSteps(u, v, sx, sy, sz).Decode(stepBits, x, y, z);
    return true;
  }
  uint8_t u, v;
  if (!GetByte(u, context) || !GetByte(v, context)) return false;
  bool sign[3];
  for (bool& b : sign) {
    // GetBit answers 0 at the end without moving, which would pass for a real sign bit; the end
    // has to be tested first.
    if (m_ptr >= ReadableBytes()) return false;
    b = GetBit();
  }
  UnitSteps(u, v, sign[0], sign[1], sign[2]).Decode(stepBits, x, y, z);
  return true;
}

// ---- vectors -------------------------------------------------------------

void QuantizeVector(float x, float y, float z, float& ox, float& oy, float& oz, int lengthBits, int directionBits) {
  VectorParts p(x, y, z);
  float length = QuantizeFloat(p.length, lengthBits, false);
  ox = oy = oz = 0;
  // The test is on the quantised length, not the exact one: a vector whose length is cut to 0
  // comes out as zeros, just as PutVector and GetVector treat it.
  if (length == 0) return;
  QuantizeUnitVector(p.dx, p.dy, p.dz, ox, oy, oz, directionBits);
  ox *= length;
  oy *= length;
  oz *= length;
}

bool EncodeBuffer::PutVector(float x, float y, float z, int lengthContext, int directionContext, int lengthBits,
                             int directionBits, float* ox, float* oy, float* oz) {
  VectorParts p(x, y, z);
  Mark start = Here();
  float length;
  // length receives what the reader will decode. A refusal here has written nothing, so no
  // rollback is needed.
  if (!PutTruncatedFloat(p.length, lengthContext, lengthBits, false, &length)) return false;
  float ux = 0, uy = 0, uz = 0;
  // A zero length is sent without a direction. The reader makes the same choice from the decoded
  // length, so testing p.length instead could put the two sides out of step for the rest of the
  // stream.
  if (length != 0) {
    // The length is already in the stream at this point; left there without its direction it would
    // make the reader take the following codes for one.
    if (!PutUnitVector(p.dx, p.dy, p.dz, directionContext, directionBits, &ux, &uy, &uz)) {
      Rollback(start);
      return false;
    }
  }
  if (AllSet(ox, oy, oz)) {
    *ox = length != 0 ? length * ux : 0;
    *oy = length != 0 ? length * uy : 0;
    *oz = length != 0 ? length * uz : 0;
  }
  return true;
}

bool EncodeBuffer::GetVector(float& x, float& y, float& z, int lengthContext, int directionContext, int lengthBits,
                             int directionBits) {
  x = y = z = 0;
  float length;
  if (!ReadTruncatedFloat(*this, length, lengthContext, lengthBits, false)) return false;
  // A zero length is a complete vector with no direction codes behind it, so this is success and
  // the next value starts here.
  if (length == 0) return true;
  float ux, uy, uz;
  // The direction goes into locals, so a failure leaves the zeros set at the top. The length has
  // still been consumed.
  if (!GetUnitVector(ux, uy, uz, directionContext, directionBits)) return false;
  x = length * ux;
  y = length * uy;
  z = length * uz;
  return true;
}

// ---- quaternions ---------------------------------------------------------

void QuantizeQuaternion(float x, float y, float z, float w, float& ox, float& oy, float& oz, float& ow, int stepBits) {
  QuatSteps(x, y, z, w, stepBits).Decode(stepBits, ox, oy, oz, ow);
}

bool EncodeBuffer::PutQuaternion(float x, float y, float z, float w, int context, int stepBits, float* ox, float* oy,
                                 float* oz, float* ow) {
  QuatSteps q(x, y, z, w, stepBits);
  const CodingContext* cc = FindCodingContext(context);
  // Three step codes and four sign bits make seven, so from m_ptr 0 the stream needs more than 6 *
  // 3 + 5 = 23 bytes for this path.
  if (cc && FitsCodes(7)) {
    CodeWriter out(*this);
    for (uint32_t b : q.b) out.Put(*cc, b);
    for (bool sign : q.s) out.Bit(sign);
    out.Store(*this);
    if (AllSet(ox, oy, oz) && ow) q.Decode(stepBits, *ox, *oy, *oz, *ow);
    return true;
  }
  Mark start = Here();
  bool ok = PutByte(q.b[0], context) && PutByte(q.b[1], context) && PutByte(q.b[2], context);
  // ok ends the loop at the first refused bit, and the rollback then removes the codes and signs
  // written before it.
  for (int i = 0; ok && i < 4; ++i) ok = PutBit(q.s[i]);
  if (!ok) {
    Rollback(start);
    return false;
  }
  if (AllSet(ox, oy, oz) && ow) q.Decode(stepBits, *ox, *oy, *oz, *ow);
  return true;
}

bool EncodeBuffer::GetQuaternion(float& x, float& y, float& z, float& w, int context, int stepBits) {
  QuatSteps q;
  const CodingContext* cc = FindCodingContext(context);
  if (cc && CanDecode()) {
    CodeReader r(*this);
    bool ok = true;
    for (uint32_t& b : q.b) {
      // Once a read has failed, the later ones are skipped by the short circuit; the initial 0
      // keeps the copy into b defined.
      uint8_t byte = 0;
      ok = ok && r.Get(*cc, byte);
      b = byte;
    }
    for (bool& s : q.s) ok = ok && r.Bit(s);
    r.Store(*this);
    if (!ok) return false;
    q.Decode(stepBits, x, y, z, w);
    return true;
  }
  for (uint32_t& b : q.b) {
    uint8_t byte;
    if (!GetByte(byte, context)) return false;
    b = byte;
  }
  for (bool& s : q.s) {
    if (m_ptr >= ReadableBytes()) return false;
    s = GetBit();
  }
  // q is complete only here, after every early return, which is why a failed read leaves the
  // caller's four values alone.
  q.Decode(stepBits, x, y, z, w);
  return true;
}
