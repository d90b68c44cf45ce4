-- Lists: build 200000 cells (or as many as the first argument says), walk
-- them, ten times over (cells are {head, tail}).
local function build(n, acc) while n ~= 0 do acc = {n, acc}; n = n - 1 end return acc end
local function sum(l, acc) while l ~= nil do acc = (acc + l[1]) & 0xFFFFFF; l = l[2] end return acc end
local n = tonumber(arg[1]) or 200000
local total = 0
for r = 1, 10 do total = (total + sum(build(n, nil), 0)) & 0xFFFFFF end
print(total)
