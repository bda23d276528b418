#pragma once
// Every element made by the dialog creator, newest first, with one cursor
// for iterating it.
struct Ihandle;

// Puts the dialog at the front of the list.
void iupDlgListAdd(Ihandle* dialog);
// Takes the dialog's node out; a cursor on it first moves to its successor.
// A dialog that is not listed is ignored.
void iupDlgListRemove(Ihandle* dialog);
// The head's dialog, with the cursor moved past it; null for an empty list.
Ihandle* iupDlgListFirst();
// The dialog under the cursor, with the cursor moved past it; null at the end.
Ihandle* iupDlgListNext();
// How many dialogs are listed.
int iupDlgListCount();

// The list's nodes, for walks that must leave the one cursor alone.
struct IdlgNode {
  Ihandle* dialog;
  IdlgNode* next;
};
const IdlgNode* iupDlgListHead();
