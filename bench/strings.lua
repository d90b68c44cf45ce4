-- Strings: numbers written as text, joined 100 at a time, 20000 times (or as
-- many times as the first argument says).
local n = tonumber(arg[1]) or 20000
local total = 0
for k = 0, n - 1 do
  local parts = {}
  for i = k * 100, k * 100 + 99 do parts[#parts + 1] = tostring(i) end
  total = total + #table.concat(parts)
end
print(total)
