-- A string-keyed table counting every substring of 1 to 18 bytes of a text of
-- 16000 words (or as many as the first argument says), each followed by a
-- blank.
local n = tonumber(arg[1]) or 16000
local words = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "and", "runs",
               "far", "away", "from", "big", "red", "barns", "in", "old", "towns"}
-- The words come from a pseudo-random series, the last one first in the text.
local parts = {}
local s = 1
for k = 1, n do
  s = (s * 75 + 74) % 65537
  parts[2 * (n - k) + 1] = words[s % 20 + 1]
  parts[2 * (n - k) + 2] = " "
end
local text = table.concat(parts)
local length = #text
local counts = {}
local distinct = 0
for p = 1, length do
  for l = 0, 17 do
    if p + l > length then break end
    local key = text:sub(p, p + l)
    local c = counts[key]
    if c then counts[key] = c + 1 else counts[key] = 1; distinct = distinct + 1 end
  end
end
local most = 0
for _, c in pairs(counts) do if c > most then most = c end end
print(distinct)
print(most)
