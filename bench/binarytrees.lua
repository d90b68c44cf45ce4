-- Allocation: complete binary trees built bottom-up, walked and dropped, as
-- in the classic "binary trees" program. The maximum depth is the first
-- argument (16 when none, at least 6); a long-lived tree of that depth stays
-- alive meanwhile. A node is {left, right}, a leaf {}.
local function make(d)
  if d == 0 then return {} end
  return {make(d - 1), make(d - 1)}
end

local function check(t)
  if t[1] then return 1 + check(t[1]) + check(t[2]) end
  return 1
end

local maxd = math.max(6, tonumber(arg[1]) or 16)
print("stretch tree of depth " .. (maxd + 1) .. " check: " .. check(make(maxd + 1)))
local long = make(maxd)
for d = 4, maxd, 2 do
  local iters = 1 << (maxd - d + 4)
  local c = 0
  for i = 1, iters do c = c + check(make(d)) end
  print(iters .. " trees of depth " .. d .. " check: " .. c)
end
print("long lived tree of depth " .. maxd .. " check: " .. check(long))
