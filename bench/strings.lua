-- Strings: numbers written as text, joined 100 at a time.
local total = 0
for k = 0, 19999 do
  local parts = {}
  for i = k * 100, k * 100 + 99 do parts[#parts + 1] = tostring(i) end
  total = total + #table.concat(parts)
end
print(total)
