#pragma once
// Memory for a secret the program must keep for a while (the password the
// scripts may ask for again): pages of its own, left out of core dumps and
// locked out of swap where the system allows, wiped when let go.
#include <cstddef>

namespace plat {

class SecretText {
 public:
  SecretText() = default;
  ~SecretText();
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  // Wipes what was kept and keeps a copy of the text, of at most maxLength
  // bytes; answers the copy, null for null or when no pages could be had.
  const char* Keep(const char* text, size_t maxLength = static_cast<size_t>(-1));
  // Wipes the copy and gives its pages back.
  void Wipe();
  // Whether the kept copy's pages are marked to stay out of core dumps.
  bool OutOfDumps() const { return m_outOfDumps; }
  const char* Text() const { return static_cast<const char*>(m_pages); }

 private:
  void* m_pages = nullptr;
  size_t m_size = 0;
  bool m_locked = false;
  bool m_outOfDumps = false;
};

// Wipes what handling a secret may have left where no code of ours holds it:
// the vector registers the string routines loaded it in (a signal or the
// dynamic linker's lazy binding saves them to the stack, whole) and the
// stack below the caller, where such saves and the handling code's dead
// frames lie. Called on the thread that handled the secret, once the
// secret's own sources are wiped.
void WipeSpentCopies();

}  // namespace plat
