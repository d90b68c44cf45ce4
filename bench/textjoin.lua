-- Text from small strings: 100000 words (or as many as the first argument
-- says), each followed by a blank, joined into one text, then scanned byte by
-- byte; 10 rounds, each with other words.
local n = tonumber(arg[1]) or 100000
local words = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "and", "runs",
               "far", "away", "from", "big", "red", "barns", "in", "old", "towns"}
local total = 0
for r = 0, 9 do
  local parts = {}
  for i = 0, n - 1 do
    parts[#parts + 1] = words[(((i * 7919 + r) % 65537) * 75 + 74) % 65537 % 20 + 1]
    parts[#parts + 1] = " "
  end
  local text = table.concat(parts)
  local sum = 0
  for i = 1, #text do sum = (sum * 31 + text:byte(i)) % 1000003 end
  total = (total + #text + sum) % 1000003
end
print(total)
