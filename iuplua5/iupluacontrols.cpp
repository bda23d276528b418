// The Lua side of the game controls: each control kind's creator in the
// table iup, its callback handlers in the toolkit's function registry and
// its script, plus the model view's and the matrix's own functions.
#include <vector>

#include "iup/iup.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/iuplua.h"
#include "iuplua5/iupluaopen.h"
#include "lua/base/luaargs.h"

namespace {

// A new element of the class with the children listed in the table at
// argument 1.
int WithChildren(lua_State* L, const char* type) {
  std::vector<Ihandle*> children = iupluaCheckIhandleArray(L);
  return iupluaPushMade(L, IupCreatev(type, children.data()));
}

int Tabsv(lua_State* L) { return WithChildren(L, "tabs"); }
int Cboxv(lua_State* L) { return WithChildren(L, "cbox"); }
int Modelview(lua_State* L) { return iupluaPushMade(L, IupCreatev("modelview", nullptr)); }
int Joystick(lua_State* L) { return iupluaPushMade(L, IupCreatev("joystick", nullptr)); }
int Matrix(lua_State* L) { return iupluaPushMade(L, IupCreate("matrix", nullptr)); }
int Progressbar(lua_State* L) { return iupluaPushMade(L, IupCreatev("progressbar", nullptr)); }
int Radar(lua_State* L) { return iupluaPushMade(L, IupCreatev("radar", nullptr)); }

int Sbox(lua_State* L) {
  Ihandle* child = iupluaCheckIhandle(L, 1);
  return iupluaPushMade(L, IupCreate("sbox", child, nullptr));
}

// Nothing is answered for a view without a shown object.
int ProjectPoint(lua_State* L) {
  Ihandle* view = iupluaCheckIhandle(L, 1);
  const Float3 point = *CheckGVector(L, 2);
  Float3 out;
  if (!IupModelviewProjectPoint(view, point, &out)) return 0;
  PushVector(L, out);
  return 1;
}

int SetPosition(lua_State* L) {
  Ihandle* view = iupluaCheckIhandle(L, 1);
  IupModelviewSetPosition(view, *CheckGVector(L, 2));
  return 0;
}

int SetOrientation(lua_State* L) {
  Ihandle* view = iupluaCheckIhandle(L, 1);
  IupModelviewSetOrientation(view, *CheckQuaternion(L, 2));
  return 0;
}

const luaL_Reg kModelviewFunctions[] = {
    {"ProjectPoint", ProjectPoint}, {"SetPosition", SetPosition}, {"SetOrientation", SetOrientation}, {nullptr, nullptr}};

void ModelviewExtras(lua_State* L) { iupluaRegisterFunctions(L, kModelviewFunctions); }

struct ControlOpen {
  IupluaKind kind;
  void (*extras)(lua_State*);
};

// In the order the toolkit's start-up runs them.
const ControlOpen kControlOpens[] = {
    {{"Progressbar", Progressbar, "progressbar", "progressbar"}, nullptr},
    {{"Modelview", Modelview, "modelview", "modelview"}, ModelviewExtras},
    {{"Radar", Radar, "radar", "radar"}, nullptr},
    {{"Joystick", Joystick, "joystick", "joystick"}, nullptr},
    {{"Matrix", Matrix, "matrix", "matrix"}, iupluaMatrixExtras},
    {{"Sbox", Sbox, nullptr, "sbox"}, nullptr},
    {{"Cboxv", Cboxv, "cbox", "cbox"}, nullptr},
    {{"Tabsv", Tabsv, "tabs", "tabs"}, nullptr},
};

}  // namespace

void iupluaControlsOpen(lua_State* L) {
  for (const ControlOpen& open : kControlOpens) iupluaOpenKind(L, open.kind, open.extras);
}
