-- Integer loops: ten million turns of arithmetic on locals (the first
-- argument, if any, replaces the outer count of 10000).
local n = tonumber(arg[1]) or 10000
local acc = 0
for i = 0, n - 1 do
  for j = 0, 999 do
    acc = (acc + (i * j) % 7 + ((i ~ j) & 3)) & 0xFFFFFF
  end
end
print(acc)
