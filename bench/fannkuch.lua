-- Tabs: the "fannkuch" permutation count. For every permutation of 0 to n-1
-- (n is the first argument, 9 when none), the prefix whose length is the first
-- element plus one is reversed until the first element is 0; prints the
-- alternating sum of the flip counts and the largest count.
local function fannkuch(n)
  local perm1, perm, count = {}, {}, {}
  local checksum, maxflips, permcount = 0, 0, 0
  local r = n
  for i = 0, n - 1 do perm1[i] = i; perm[i] = 0; count[i] = 0 end
  while true do
    while r ~= 1 do count[r - 1] = r; r = r - 1 end
    for i = 0, n - 1 do perm[i] = perm1[i] end
    local flips, k = 0, perm[0]
    while k ~= 0 do
      local i, j = 0, k
      while i < j do
        perm[i], perm[j] = perm[j], perm[i]
        i = i + 1
        j = j - 1
      end
      flips = flips + 1
      k = perm[0]
    end
    if flips > maxflips then maxflips = flips end
    if permcount & 1 ~= 0 then checksum = checksum - flips else checksum = checksum + flips end
    -- Next permutation: rotate the first r + 1 elements while their counter runs out.
    while true do
      if r == n then return checksum, maxflips end
      local p0 = perm1[0]
      for i = 0, r - 1 do perm1[i] = perm1[i + 1] end
      perm1[r] = p0
      count[r] = count[r] - 1
      if count[r] > 0 then break end
      r = r + 1
    end
    permcount = permcount + 1
  end
end

local n = tonumber(arg[1]) or 9
local checksum, maxflips = fannkuch(n)
print(checksum)
print("Pfannkuchen(" .. n .. ") = " .. maxflips)
