-- Function values: map, filter and fold over a list of 10000 integers (or as
-- many as the second argument says), the functions passed as values, some of
-- them closures that fix a last argument; 100 rounds (or as many as the first
-- argument says). Lists are cells {head, tail}, as in lists.lua.
local function map(f, l) if l == nil then return nil end return {f(l[1]), map(f, l[2])} end
local function filter(f, l)
  if l == nil then return nil end
  if f(l[1]) then return {l[1], filter(f, l[2])} end
  return filter(f, l[2])
end
local function fold(f, acc, l)
  while l ~= nil do acc = f(acc, l[1]); l = l[2] end
  return acc
end
local function range(a, b, acc)
  while b >= a do acc = {b, acc}; b = b - 1 end
  return acc
end
local function fixarg2(f, x) return function(a) return f(a, x) end end
local function fixarg3(f, x) return function(a, b) return f(a, b, x) end end

local function scale(x, k) return (x * k + 7) & 0xFFFF end
local function below(x, limit) return x < limit end
local function odd(x) return x & 1 == 1 end
local function addmod(acc, x, m) return (acc + x) % m end

local rounds = tonumber(arg[1]) or 100
local l = range(1, tonumber(arg[2]) or 10000, nil)
local total = 0
for r = 1, rounds do
  local scaled = map(fixarg2(scale, r), l)
  local kept = filter(fixarg2(below, 40000), filter(odd, scaled))
  total = fold(fixarg3(addmod, 1000003), total, kept)
end
print(total)
