/*
 * Keeps the dialogs in a singly linked list whose nodes it owns, with one cursor shared by First
 * and Next, so an iteration started inside another moves the outer one too.
 */
#include "iup/idlglist.h"

namespace {
IdlgNode* g_head = nullptr;
IdlgNode* g_cursor = nullptr;
}  // namespace

void iupDlgListAdd(Ihandle* dialog) {
  if (!dialog) return;
  g_head = new IdlgNode{dialog, g_head};
}

void iupDlgListRemove(Ihandle* dialog) {
  // Walks the links, not the nodes, so removing the head needs no special case.
  IdlgNode** link = &g_head;
  while (*link && (*link)->dialog != dialog) link = &(*link)->next;
  IdlgNode* node = *link;
  if (!node) return;
  if (g_cursor == node) g_cursor = node->next;
  *link = node->next;
  delete node;
}

Ihandle* iupDlgListFirst() {
  g_cursor = g_head;
  return iupDlgListNext();
}

Ihandle* iupDlgListNext() {
  if (!g_cursor) return nullptr;
  Ihandle* dialog = g_cursor->dialog;
  g_cursor = g_cursor->next;
  return dialog;
}

int iupDlgListCount() {
  int n = 0;
  for (const IdlgNode* node = g_head; node; node = node->next) ++n;
  return n;
}

const IdlgNode* iupDlgListHead() { return g_head; }
