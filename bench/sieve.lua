-- Tab updates: the sieve of Eratosthenes below 200000 (or below the first
-- argument), ten times over.
local function sieve(n)
  local t = {}
  for i = 0, n - 1 do t[i] = 1 end
  t[0] = 0; t[1] = 0
  local i = 2
  while i * i < n do
    if t[i] ~= 0 then for j = i * i, n - 1, i do t[j] = 0 end end
    i = i + 1
  end
  local c = 0
  for k = 0, n - 1 do if t[k] ~= 0 then c = c + 1 end end
  return c
end
local n = tonumber(arg[1]) or 200000
local total = 0
for r = 1, 10 do total = total + sieve(n) end
print(total)
