#include "lua/accountoptions.h"

#include <cstring>

#include "gk/inifile.h"
#include "gk/startupglobals.h"
#include "lua/looseargs.h"
#include "platform/secret.h"

namespace {

// A text a script set as an account option. The option global points into
// it while it is the option; the old text is wiped whenever it is replaced
// or unset, so a password lingers nowhere in memory after it was changed.
class AccountOptionText {
 public:
  AccountOptionText() = default;
  ~AccountOptionText() { Wipe(); }
  AccountOptionText(const AccountOptionText&) = delete;
  AccountOptionText& operator=(const AccountOptionText&) = delete;

  // The option becomes a copy of text (at most kAccountOptionLength
  // characters, up to its first zero byte), or unset for null.
  void Set(const char** option, const char* text) {
    *option = nullptr;
    Wipe();
    if (!text) return;
    std::memcpy(m_text, text, strnlen(text, kAccountOptionLength));
    *option = m_text;
  }

  void Wipe() { explicit_bzero(m_text, sizeof m_text); }

 private:
  char m_text[kAccountOptionLength + 1] = {};
};

AccountOptionText& UsernameText() {
  static AccountOptionText text;
  return text;
}

AccountOptionText& PasswordText() {
  static AccountOptionText text;
  return text;
}

int PushOption(lua_State* L, const char* option) {
  if (!option) return 0;
  lua_pushstring(L, option);
  return 1;
}

}  // namespace

int LuaGetSignupOption(lua_State* L) { return PushOption(L, g_signup_option); }

// The login screen fills in the user name only when a password comes with it.
int LuaGetUsernameOption(lua_State* L) {
  if (!g_password_option) return 0;
  if (!g_username_option) {
    lua_pushnil(L);
    return 1;
  }
  return PushOption(L, g_username_option);
}

// The copying of the password leaves nothing in registers or on the stack.
int LuaGetPasswordOption(lua_State* L) {
  const int results = PushOption(L, g_password_option);
  plat::WipeSpentCopies();
  return results;
}

// A string or number becomes the option; anything else unsets it.
int LuaSetPasswordOption(lua_State* L) {
  PasswordText().Set(&g_password_option, ArgText(L, 1));
  plat::WipeSpentCopies();
  return 0;
}

int LuaSetUsernameOption(lua_State* L) {
  UsernameText().Set(&g_username_option, ArgText(L, 1));
  return 0;
}

// The client never stores a login: this only clears one an older client left
// in "config.ini". Called with a user name and password it stores nothing.
int LuaSaveUsernameAndPassword(lua_State* L) {
  if (lua_gettop(L) >= 2) return 0;
  TheIniFuncs()->WriteString("Security", "un", "", "config.ini");
  TheIniFuncs()->WriteString("Security", "pw", "", "config.ini");
  return 0;
}
