-- The list of the numbers from n (1000000, or the first argument) down to
-- 1 as text, built from its end: Lua's calls do not go this deep. Prints
-- its length and the total length of its strings.
local n = tonumber(arg[1]) or 1000000
local l = nil
for i = 1, n do l = {tostring(i), l} end
local count, chars = 0, 0
while l do count = count + 1; chars = chars + #l[1]; l = l[2] end
print(count)
print(chars)
