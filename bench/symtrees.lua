-- Symbolic trees: an expression built to a depth of 14 (or the second
-- argument), derived, simplified and evaluated, 8 times (or as many times as
-- the first argument says), each time from another seed.
local rounds = tonumber(arg[1]) or 8
local depth = tonumber(arg[2]) or 14

local function next(s) return (s * 75 + 74) % 65537 end

local X = {"X"}
local function num(n) return {"Num", n} end
local function add(a, b) return {"Add", a, b} end
local function mul(a, b) return {"Mul", a, b} end

local function build(d, s)
  if d == 0 then
    if s & 1 == 1 then return X else return num(s % 10) end
  end
  local a = next(s)
  local b = next(a)
  if s % 3 == 0 then return mul(build(d - 1, a), build(d - 1, b)) end
  return add(build(d - 1, a), build(d - 1, b))
end

local function deriv(e)
  local t = e[1]
  if t == "Num" then return num(0)
  elseif t == "X" then return num(1)
  elseif t == "Add" then return add(deriv(e[2]), deriv(e[3]))
  else return add(mul(deriv(e[2]), e[3]), mul(e[2], deriv(e[3]))) end
end

local function plus(a, b)
  if a[1] == "Num" then
    if a[2] == 0 then return b end
    if b[1] == "Num" then return num((a[2] + b[2]) % 10007) end
    return add(a, b)
  end
  if b[1] == "Num" and b[2] == 0 then return a end
  return add(a, b)
end

local function times(a, b)
  if a[1] == "Num" then
    if a[2] == 0 then return a end
    if a[2] == 1 then return b end
    if b[1] == "Num" then return num((a[2] * b[2]) % 10007) end
    return mul(a, b)
  end
  if b[1] == "Num" then
    if b[2] == 0 then return b end
    if b[2] == 1 then return a end
  end
  return mul(a, b)
end

local function simplify(e)
  local t = e[1]
  if t == "Add" then return plus(simplify(e[2]), simplify(e[3]))
  elseif t == "Mul" then return times(simplify(e[2]), simplify(e[3])) end
  return e
end

local function eval(e, x)
  local t = e[1]
  if t == "Num" then return e[2]
  elseif t == "X" then return x
  elseif t == "Add" then return (eval(e[2], x) + eval(e[3], x)) % 10007 end
  return (eval(e[2], x) * eval(e[3], x)) % 10007
end

local function size(e)
  if e[1] == "Add" or e[1] == "Mul" then return 1 + size(e[2]) + size(e[3]) end
  return 1
end

local total = 0
for r = 1, rounds do
  local e = build(depth, r)
  local d = simplify(deriv(e))
  total = (total + eval(e, r) + eval(d, r) % 100 + size(d)) % 1000003
end
print(total)
