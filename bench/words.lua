-- Strings: texts of 20000 words (or as many as the second argument says)
-- drawn from a vocabulary of 2000 are built with table.concat, cut at their
-- spaces with string.find and string.sub, and their words counted in a table;
-- 40 texts (or as many as the first argument says). Prints the number of
-- words, the number of different words and the most frequent one.
local function word(i)
  local x = i * 7919 + 17
  local s = ""
  for j = 0, 3 + i % 4 - 1 do
    s = string.char(97 + x % 26) .. s
    x = x // 26
  end
  return s
end

-- The random generator: seed, then 75 times seed plus 74, modulo 65537.
local function next(seed) return (seed * 75 + 74) % 65537 end

-- Cuts the text at each space and adds one to the counter of each word.
local function countwords(text, counts)
  local pos, len = 1, #text
  while pos <= len do
    local sp = string.find(text, " ", pos, true)
    local w = string.sub(text, pos, sp - 1)
    counts[w] = (counts[w] or 0) + 1
    pos = sp + 1
  end
end

local texts = tonumber(arg[1]) or 40
local length = tonumber(arg[2]) or 20000
local vocabulary, counts = {}, {}
local seed = 1
for i = 0, 1999 do vocabulary[i] = word(i) end
for t = 1, texts do
  local parts = {}
  for k = 1, length do
    seed = next(seed)
    local a = seed % 2000
    seed = next(seed)
    parts[#parts + 1] = vocabulary[a * (seed % 2000) // 2000]
    parts[#parts + 1] = " "
  end
  countwords(table.concat(parts), counts)
end
local total, distinct, best, bestcount = 0, 0, nil, 0
for w, c in pairs(counts) do
  total = total + c
  distinct = distinct + 1
  if c > bestcount or (c == bestcount and w < best) then best, bestcount = w, c end
end
print("words: " .. total)
print("distinct: " .. distinct)
print("most frequent: " .. best .. " " .. bestcount)
