#include "client/standardoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

StandardOutput::StandardOutput(bool console) {
  if (console) return;
  const int file = open("errors.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return;
  std::fflush(stdout);
  m_saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (m_saved < 0 || dup2(file, STDOUT_FILENO) < 0) {
    if (m_saved >= 0) close(m_saved);
    m_saved = -1;
  }
  close(file);
}

StandardOutput::~StandardOutput() {
  if (m_saved < 0) return;
  std::fflush(stdout);
  dup2(m_saved, STDOUT_FILENO);
  close(m_saved);
}
