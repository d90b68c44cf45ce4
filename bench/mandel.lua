-- Float loops: four times over (or as many times as the first argument says),
-- the points of a 384 by 256 grid that stay in the Mandelbrot set for 50
-- iterations (Yarlo computes in single precision; both give the same count).
local function escapes(cr, ci)
  local x, y, n = 0.0, 0.0, 0
  while n < 50 and x * x + y * y <= 4.0 do
    x, y = x * x - y * y + cr, 2.0 * x * y + ci
    n = n + 1
  end
  return n < 50
end
local rounds = tonumber(arg[1]) or 4
local inside = 0
for r = 1, rounds do
  for py = 0, 255 do
    for px = 0, 383 do
      if not escapes(-2.0 + 0.0078125 * px, -1.0 + 0.0078125 * py) then inside = inside + 1 end
    end
  end
end
print(inside)
