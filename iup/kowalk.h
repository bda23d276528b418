#pragma once
// The toolkit's own walks over a tree of elements: mapping, laying out,
// setting an attribute through the native setters (showing and hiding,
// values, activity, fonts, list rows) and destroying or detaching. A walk
// goes from element to element by the tree's links, and a script woken in
// its middle (a focus callback of a page the mapping hides, say) could
// destroy or move what it walks. So no script runs inside a walk: a
// callback raised while one is under way is held, its values copied and
// its element kept by reference, and the held calls run in the order they
// were raised once the outermost walk has ended, each on its element and
// callback looked up again then (nothing when the element has gone or no
// longer has the callback). What the toolkit does with a held callback's
// answer is given with it and done after the call. Game thread only.
#include <span>

#include "gk/widgets/windowdisposal.h"
#include "iup/icallback.h"

struct Ihandle;

// One walk under way, from construction to destruction; the end of the
// outermost runs what was held meanwhile (but not while an exception
// unwinds the walk: then what was held is dropped). What a held call throws
// (the program's own out-of-memory code among it) leaves the destructor as
// it would have left the call, and the calls held after it are dropped.
// A walk is also a frame of element code (gk/widgets/windowdisposal.h):
// what it or its held calls destroy is freed once it and every frame
// around it have ended.
class KoWalk {
 public:
  KoWalk();
  ~KoWalk() noexcept(false);
  KoWalk(const KoWalk&) = delete;
  KoWalk& operator=(const KoWalk&) = delete;

 private:
  // Opened first and closed last: the held calls run inside it.
  WindowDispatchScope m_frame;
  int m_exceptions;
};

// Whether a walk is under way.
bool koWalking();

// After a held call has run: its element (still alive) and the answer
// (IUP_DEFAULT when the callback was gone by then).
using KoHeldDone = void (*)(Ihandle* element, int result);

// Holds a call of the element's callback of that name (found as
// IupGetAttribute finds it), with the values, to run when the outermost
// walk ends; done, when given, gets its answer. False, and nothing held,
// outside any walk and for values that cannot be kept for later (an answer
// slot, a Lua reference): the caller decides then.
bool koHoldCallback(Ihandle* element, const char* name, std::span<const Ivalue> values, KoHeldDone done = nullptr);
// The same for a function found already (a script handler the binding
// registered): it is called as it is when the walk ends.
bool koHoldFunction(Icallback function, Ihandle* element, std::span<const Ivalue> values);
