-- iup.text{...}: a new text from a constructor table.
text = simplekind("text", Text)
