-- iup.tabs{page, page, ...; ...}: tabs with the pages of the array part.
function tabs(t)
  local pages = {}
  for i = 1, #t do pages[i] = handleof(t[i]) end
  return construct("tabs", Tabsv(pages), t, #t + 1)
end
