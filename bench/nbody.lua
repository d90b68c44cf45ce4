-- Floats in tables: the Sun and the four giant planets moved by a simple
-- integrator, 1000 steps of 0.01, the whole run made 200 times over (or as many
-- times as the first argument says), each time from the start. Prints the
-- total energy before and after, rounded to four decimals (Yarlo computes in
-- single precision and gives the same figures).
local function energy(bodies)
  local e = 0.0
  for i = 1, 5 do
    local b = bodies[i]
    e = e + 0.5 * b.mass * (b.vx * b.vx + b.vy * b.vy + b.vz * b.vz)
    for j = i + 1, 5 do
      local c = bodies[j]
      local dx, dy, dz = b.px - c.px, b.py - c.py, b.pz - c.pz
      e = e - b.mass * c.mass / math.sqrt(dx * dx + dy * dy + dz * dz)
    end
  end
  return e
end

local function advance(bodies, dt)
  for i = 1, 5 do
    local b = bodies[i]
    for j = i + 1, 5 do
      local c = bodies[j]
      local dx, dy, dz = b.px - c.px, b.py - c.py, b.pz - c.pz
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * math.sqrt(d2))
      local mc, mb = c.mass * mag, b.mass * mag
      b.vx = b.vx - dx * mc
      b.vy = b.vy - dy * mc
      b.vz = b.vz - dz * mc
      c.vx = c.vx + dx * mb
      c.vy = c.vy + dy * mb
      c.vz = c.vz + dz * mb
    end
  end
  for i = 1, 5 do
    local b = bodies[i]
    b.px = b.px + dt * b.vx
    b.py = b.py + dt * b.vy
    b.pz = b.pz + dt * b.vz
  end
end

-- The energy as text with four decimals, rounded half up.
local function fixed4(x)
  local n = math.floor(x * 10000.0 + 0.5)
  local sign = n < 0 and "-" or ""
  local a = math.abs(n)
  return sign .. (a // 10000) .. "." .. string.sub(tostring(10000 + a % 10000), -4)
end

-- The five bodies at their start, the Sun's momentum offset so that the
-- whole system stays in place.
local function system()
  local pi = 3.141592653589793
  local sm = 4.0 * pi * pi
  local dpy = 365.24
  local bodies = {
    {px = 0.0, py = 0.0, pz = 0.0, vx = 0.0, vy = 0.0, vz = 0.0, mass = sm},
    {px = 4.841431442, py = -1.160320044, pz = -0.1036220445,
     vx = 0.001660076643 * dpy, vy = 0.007699011184 * dpy, vz = -0.00006904600170 * dpy,
     mass = 0.0009547919384 * sm},
    {px = 8.343366718, py = 4.124798564, pz = -0.4035234171,
     vx = -0.002767425107 * dpy, vy = 0.004998528012 * dpy, vz = 0.00002304172976 * dpy,
     mass = 0.0002858859807 * sm},
    {px = 12.89436956, py = -15.11115140, pz = -0.2233075789,
     vx = 0.002964601376 * dpy, vy = 0.002378471740 * dpy, vz = -0.00002965895685 * dpy,
     mass = 0.00004366244043 * sm},
    {px = 15.37969711, py = -25.91931461, pz = 0.1792587730,
     vx = 0.002680677725 * dpy, vy = 0.001628241700 * dpy, vz = -0.00009515922545 * dpy,
     mass = 0.00005151389020 * sm},
  }
  local mx, my, mz = 0.0, 0.0, 0.0
  for i = 1, 5 do
    local b = bodies[i]
    mx = mx + b.vx * b.mass
    my = my + b.vy * b.mass
    mz = mz + b.vz * b.mass
  end
  local sun = bodies[1]
  sun.vx = -mx / sm
  sun.vy = -my / sm
  sun.vz = -mz / sm
  return bodies
end

local rounds = tonumber(arg[1]) or 200
local bodies = system()
print(fixed4(energy(bodies)))
for r = 1, rounds do
  bodies = system()
  for k = 1, 1000 do advance(bodies, 0.01) end
end
print(fixed4(energy(bodies)))
